#pragma once
// The office suite's spreadsheet (a Debian package) on a desktop of ours, with its GTK 3 face
// and a profile that shows no first-start dialogs and sends whatever would go out to a closed
// loopback port; and what its accessible tree says, read by this process.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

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

// Where the tests put the suite's window (its client area).
inline constexpr int kOfficeX = 140, kOfficeY = 90, kOfficeWidth = 1000, kOfficeHeight = 640;

// A desktop with the suite on it, for all tests of a binary: its first start sets up a profile.
struct OfficeDesktop {
    std::unique_ptr<ReplayDesktop> desktop;
    std::unique_ptr<OfficeSuite> suite;
};

class OfficeEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    // Null unless everything came up; then problem() says what did not.
    static OfficeDesktop* running() { return running_; }
    static const std::string& problem() { return problem_; }

private:
    OfficeDesktop office_;
    static inline OfficeDesktop* running_ = nullptr;
    static inline std::string problem_ = "the office suite never came up";
};

}  // namespace pv::test
