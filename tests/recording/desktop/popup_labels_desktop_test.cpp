// Clicks in popups on a real desktop: a menu bar's menu and a combo box's list, each drawn in
// an override-redirect window of its own over the window they belong to. A click on one of
// their items must be labelled with the item's own name, not with the control the popup covers.
#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/click_labels_rig.hpp"
#include "desktop/processes.hpp"

namespace pv::test {
namespace {

class PopupLabelsDesktop : public ClickLabelsDesktop {
protected:
    PopupLabelsDesktop() {
        app_argv_.push_back("--popups");
        app_controls_ = 16;
    }

    std::vector<std::string> labels() const { return click_labels(home_.path()); }
    bool app_logged(const std::string& line) const {
        std::istringstream in(read_file(app_log_).value_or(""));
        for (std::string l; std::getline(in, l);)
            if (l == line) return true;
        return false;
    }
    // Opens the popup by a click on `opener`, then presses `item` in it. The button is let go
    // once the press is logged, as a hand lets go a moment after pressing: the popup closes
    // at the release.
    void choose(const std::string& opener, const std::string& item) {
        const Control o = named(controls(), opener);
        ASSERT_EQ(o.name, opener);
        const auto clicks = events("Click").size();
        xdo({"mousemove", std::to_string(o.cx()), std::to_string(o.cy()), "click", "1"});
        Control i;
        ASSERT_TRUE(wait_until([&] { return (i = named(items_in(app_log_), item)).name == item; }, 10s))
            << item << " never showed:\n"
            << read_file(app_log_).value_or("");
        ASSERT_TRUE(wait_until([&] { return events("Click").size() == clicks + 1; }, 10s));
        xdo({"mousemove", std::to_string(i.cx()), std::to_string(i.cy()), "mousedown", "1"});
        const bool logged = wait_until([&] { return events("Click").size() == clicks + 2; }, 10s);
        xdo({"mouseup", "1"});
        ASSERT_TRUE(logged) << "the press on " << item << " was never logged";
        EXPECT_TRUE(wait_until([&] { return app_logged("clicked " + item); }, 5s)) << item << " was not chosen";
    }
};

TEST_F(PopupLabelsDesktop, AnItemOfAnOpenMenuOrListIsLabelledWithItsOwnName) {
    start_recording();
    if (HasFatalFailure()) return;
    choose("File", "Print preview");
    if (HasFatalFailure()) return;
    choose("Repeat", "Weekly");
    if (HasFatalFailure()) return;
    const auto got = labels();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "File");
    EXPECT_EQ(got[1], "Print preview") << "the menu covers the toolbar's buttons";
    EXPECT_EQ(got[3], "Weekly") << "the list covers the combo box";
}

}  // namespace
}  // namespace pv::test
