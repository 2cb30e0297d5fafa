#pragma once
// The configuration compiled into the program and handed to the shell at start-up.
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "context/asset_table.hpp"
#include "context/icon.hpp"
#include "context/permissions.hpp"

namespace pv::context {

struct Size {
    int width = 0;
    int height = 0;
};

struct WindowDef {
    std::string label;
    std::string page;  // an asset path without the leading slash, e.g. "index.html"
    std::string title;
    Size size;
    std::optional<Size> min_size;
    bool centered = true;
    bool visible = true;
    bool resizable = true;
    bool decorated = true;
    bool transparent = false;
    bool always_on_top = false;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // empty: no update is ever found
    std::string pubkey;                  // minisign public key; empty: nothing can be verified
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowDef> windows;  // in the order the shell creates them
    UpdaterSettings updater;
    Permissions permissions;
    const IconPixels* icon;
    AssetTable assets;
};

// Builds the whole context from constants and the build settings.
Result<AppContext> build_app_context(AssetTable assets);

}  // namespace pv::context
