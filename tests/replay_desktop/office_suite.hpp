#pragma once
// The office suite's spreadsheet (a Debian package) on a desktop of ours, with its GTK 3 face
// and a profile that shows no first-start dialogs and sends whatever would go out to a closed
// loopback port; and what its accessible tree says, read by this process.
#include <atspi/atspi.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/processes.hpp"
#include "platform/accessibility.hpp"
#include "replay_desktop.hpp"

namespace pv::test {

inline constexpr const char* kOfficeApp = "LibreOffice Calc";

class OfficeSuite {
public:
    // Starts it and waits (bounded) for its window, then gives the window's client area that
    // place and size and brings it to the front.
    OfficeSuite(const ReplayDesktop& desktop, int x, int y, int width, int height);
    // Empty when the window came up where it was asked; otherwise what went wrong.
    const std::string& problem() const { return problem_; }
    const std::string& title() const { return title_; }
    unsigned long window() const { return window_; }

private:
    std::unique_ptr<BackgroundChild> suite_;
    std::string title_, problem_ = "the office suite never came up";
    unsigned long window_ = 0;
};

// The first element of that role (as AT-SPI names roles) and name below the desktop that has a
// place, its rectangle as it reports it and whether it has the state; lists of more than 200
// children are entered only at their first 8 rows and columns (a sheet's cells in sight).
struct FoundElement {
    platform::ElementRect rect;
    bool has_state = false;
};
std::optional<FoundElement> find_element(const char* role, std::string_view name,
                                         AtspiStateType state = ATSPI_STATE_INVALID);

bool element_has_state(const char* role, std::string_view name, AtspiStateType state);

}  // namespace pv::test
