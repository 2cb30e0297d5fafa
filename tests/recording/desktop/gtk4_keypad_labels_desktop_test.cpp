// A GTK 4 window with a grid of 80 keys, none of which anything has read over the accessibility
// bus: GTK 4 answers "accessible at point" only with elements asked for before, and a walk
// through the extents of each key in turn is longer than a click's lookup goes. Each click is
// still labelled with its key, through the headless driver with real clicks.
#include <gtest/gtest.h>

#include "common/files.hpp"
#include "desktop/click_labels_rig.hpp"

namespace pv::test {
namespace {

class Gtk4Keypad : public ClickLabelsDesktop {
protected:
    Gtk4Keypad() {
        app_argv_ = {PV_CLICK_LABELS_GTK4_APP, "--keypad"};
        app_env_ = {{"GSK_RENDERER", "cairo"}, {"GDK_BACKEND", "x11"}};
        app_controls_ = 7 + 80;
    }
};

TEST_F(Gtk4Keypad, KeysNothingHasAskedForAreLabelledWithTheirNames) {
    // Keys of the first, a middle and the last row, and one beside a key pressed before.
    const std::vector<std::string> keys{"K1", "K37", "K80", "K79"};
    std::vector<Control> at;
    for (const auto& k : keys) {
        at.push_back(named(controls(), k));
        ASSERT_EQ(at.back().name, k) << "the window has no key " << k;
    }
    start_recording();
    if (HasFatalFailure()) return;
    for (std::size_t i = 0; i < at.size(); ++i) {
        xdo({"mousemove", std::to_string(at[i].cx()), std::to_string(at[i].cy()), "click", "1"});
        ASSERT_TRUE(wait_until([&] { return events("Click").size() == i + 1; }, 10s)) << "no click on " << keys[i];
    }
    EXPECT_EQ(click_labels(), keys) << read_file(session_dir() / "events.jsonl").value_or("");
    EXPECT_EQ(clicked_in_app(), keys) << "the clicks did not press the keys";
}

}  // namespace
}  // namespace pv::test
