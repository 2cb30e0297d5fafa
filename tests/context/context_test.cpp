/*
 * Checks the built-in setup of the application. This covers the permission table that decides
 * which window, at which origin, may run which command, and the per-plugin catalogue granted to
 * the main window. It also covers the context built from the embedded assets, with its two windows
 * and an updater that has no endpoints, and the alpha layout of the default icon.
 */
#include <gtest/gtest.h>

#include <set>

#include "context/app_context.hpp"
#include "context/icon.hpp"
#include "context/permissions.hpp"

namespace pv::test {
namespace {

using context::AssetTable;
using context::default_icon;
using context::default_permissions;
using context::kAppOrigin;
using context::kIconSize;
using context::main_window_grants;

TEST(Permissions, TableOfWindowOriginAndCommand) {
    auto p = default_permissions();
    struct Case {
        const char* window;
        std::string_view origin;
        const char* command;
        bool allowed;
    };
    const Case cases[] = {
        {"main", kAppOrigin, "updater.check", true},
        {"main", kAppOrigin, "updater.download", true},
        {"main", kAppOrigin, "event.listen", true},
        {"main", kAppOrigin, "event.unlisten", true},
        {"main", kAppOrigin, "window.start_dragging", false},
        {"recorder", kAppOrigin, "window.start_dragging", true},
        {"recorder", kAppOrigin, "updater.check", false},
        {"recorder", kAppOrigin, "updater.download", false},
        {"recorder", kAppOrigin, "event.listen", false},
        {"recorder", kAppOrigin, "event.unlisten", false},
        {"main", "https://example.invalid", "updater.check", false},
        {"recorder", "https://example.invalid", "window.start_dragging", false},
        {"main", "parvolin://localhost.evil", "event.listen", false},
        {"main", "file://", "event.listen", false},
        {"other", kAppOrigin, "event.listen", false},
        {"main", kAppOrigin, "Updater.check", false},
        {"main", kAppOrigin, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.allows(c.window, c.origin, c.command), c.allowed)
            << c.window << " " << c.origin << " " << c.command;
}

TEST(Permissions, MainHoldsTheWholeCatalogueOnceAndRecorderOneCommand) {
    auto p = default_permissions();
    // 133 is the sum of the per-plugin counts below: 8+3+4+18+5+22+16+8+1+12+4+4+28.
    EXPECT_EQ(p.count_for("main"), 133u);
    EXPECT_EQ(p.count_for("recorder"), 1u);
    std::set<std::string> seen;
    // Any window/command pair listed twice would fail the insert.
    for (const auto& e : p.entries()) EXPECT_TRUE(seen.insert(e.window + "/" + e.command).second) << e.command;
    const std::pair<const char*, std::size_t> sizes[] = {
        {"app", 8}, {"dialog", 3}, {"event", 4}, {"fs", 18},  {"image", 5},   {"menu", 22},   {"notification", 16},
        {"path", 8}, {"resources", 1}, {"tray", 12}, {"updater", 4}, {"webview", 4}, {"window", 28}};
    // The grants are checked by index, so they must come in exactly this plugin order.
    ASSERT_EQ(main_window_grants().size(), std::size(sizes));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        EXPECT_STREQ(main_window_grants()[i].plugin, sizes[i].first);
        EXPECT_EQ(main_window_grants()[i].commands.size(), sizes[i].second) << sizes[i].first;
    }
}

TEST(AppContext, IdentityWindowsAndUpdaterDefaults) {
    auto ctx = build_app_context(AssetTable::embedded());
    ASSERT_TRUE(ctx) << ctx.error();
    EXPECT_EQ(ctx->product_name, "Parvolin");
    EXPECT_EQ(ctx->version, "0.1.1");
    EXPECT_EQ(ctx->identifier, "com.parvolin.app");
    ASSERT_EQ(ctx->windows.size(), 2u);
    const auto& main = ctx->windows[0];
    const auto& rec = ctx->windows[1];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "Parvolin");
    EXPECT_EQ(main.size.width, 1000);
    EXPECT_EQ(main.size.height, 720);
    ASSERT_TRUE(main.min_size);
    EXPECT_EQ(main.min_size->width, 800);
    EXPECT_EQ(main.min_size->height, 600);
    EXPECT_TRUE(main.visible && main.resizable && main.decorated && main.centered);
    EXPECT_FALSE(main.transparent || main.always_on_top);
    EXPECT_EQ(rec.label, "recorder");
    EXPECT_EQ(rec.page, "recorder.html");
    EXPECT_EQ(rec.title, "");
    EXPECT_EQ(rec.size.width, 220);
    EXPECT_EQ(rec.size.height, 56);
    EXPECT_FALSE(rec.min_size);
    EXPECT_FALSE(rec.visible || rec.resizable || rec.decorated);
    EXPECT_TRUE(rec.transparent && rec.always_on_top && rec.centered);
    // The default build looks for no update at all.
    EXPECT_TRUE(ctx->updater.endpoints.empty());
    ASSERT_NE(ctx->icon, nullptr);
    EXPECT_EQ(ctx->icon->size(), 1024u);
}

TEST(AppContext, ATableWithoutThePagesIsAFailure) {
    // A default-constructed AssetTable has no entries, so the context cannot find its pages.
    auto ctx = build_app_context(AssetTable());
    ASSERT_FALSE(ctx);
    EXPECT_NE(ctx.error().find("/index.html"), std::string::npos);
}

TEST(Icon, HasOpaqueCentreAndClearCorners) {
    const auto& icon = default_icon();
    // Pixels are four bytes each, row by row, with alpha last, so (x, y) maps to byte (y·kIconSize
    // + x)·4 + 3; for example, (0, 0) is byte 3.
    auto alpha = [&](int x, int y) { return icon[(y * kIconSize + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(15, 15), 0);
    EXPECT_EQ(alpha(8, 8), 255);
}

}  // namespace
}  // namespace pv::test
