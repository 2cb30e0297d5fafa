/*
 * Builds the fixed application description: two window definitions, updater settings, permissions,
 * the icon and the embedded asset table. The update endpoint and public key come from build-time
 * macros. Both macros default to empty text, so a build without them has no endpoint.
 */
#include "context/app_context.hpp"

#ifndef PV_UPDATE_ENDPOINT
#define PV_UPDATE_ENDPOINT ""
#endif
#ifndef PV_UPDATE_PUBKEY
#define PV_UPDATE_PUBKEY ""
#endif

namespace pv::context {

Result<AppContext> build_app_context(AssetTable assets) {
    WindowDef main{.label = "main",
                   .page = "index.html",
                   .title = "Parvolin",
                   .size = {1000, 720},
                   .min_size = Size{800, 600},
                   .centered = true,
                   .visible = true,
                   .resizable = true,
                   .decorated = true,
                   .transparent = false,
                   .always_on_top = false};
    // The recorder starts hidden, with no frame and a transparent background, stays above other
    // windows and has no minimum size.
    WindowDef recorder{.label = "recorder",
                       .page = "recorder.html",
                       .title = "",
                       .size = {220, 56},
                       .min_size = std::nullopt,
                       .centered = true,
                       .visible = false,
                       .resizable = false,
                       .decorated = false,
                       .transparent = true,
                       .always_on_top = true};

    UpdaterSettings updater;
    // An empty endpoint adds nothing, so updater.endpoints stays empty.
    if (std::string endpoint = PV_UPDATE_ENDPOINT; !endpoint.empty()) updater.endpoints.push_back(endpoint);
    updater.pubkey = PV_UPDATE_PUBKEY;

    // Both pages the windows load must be in the table, under a path with a leading slash. Each
    // page costs a linear scan, and the first missing page returns an Error naming it.
    for (const auto* page : {"/index.html", "/recorder.html"}) {
        bool found = false;
        for (std::size_t i = 0; i < assets.size(); ++i) found |= assets.entry(i).path == std::string_view(page);
        if (!found) return Error{std::string("the asset table lacks ") + page};
    }

    // assets is moved only here, after the check loop has finished reading it.
    return AppContext{.product_name = "Parvolin",
                      .version = "0.1.1",
                      .identifier = "com.parvolin.app",
                      .windows = {std::move(main), std::move(recorder)},
                      .updater = std::move(updater),
                      .permissions = default_permissions(),
                      .icon = &default_icon(),
                      .assets = std::move(assets)};
}

}  // namespace pv::context
