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
    const std::vector<Control> at = controls_named(keys);
    if (HasFatalFailure()) return;
    start_recording();
    if (HasFatalFailure()) return;
    click_in_turn(at);
    if (HasFatalFailure()) return;
    EXPECT_EQ(click_labels(), keys) << read_file(session_dir() / "events.jsonl").value_or("");
    EXPECT_EQ(clicked_in_app(), keys) << "the clicks did not press the keys";
}

}  // namespace
}  // namespace pv::test
