#pragma once
// Desktop tests whose rig (display, window manager, buses) cannot start fail: ctest counts a
// skipped test as passed, so a broken rig would hide every test that needs it.
#include <gtest/gtest.h>

#include <cstdlib>

namespace pv::test {

inline bool have_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

}  // namespace pv::test

// In a test body or a SetUp: the test fails (and stops) when the rig did not start.
#define PV_REQUIRE_RIG(started, what) ASSERT_TRUE(started) << "the desktop rig could not start: " << what
