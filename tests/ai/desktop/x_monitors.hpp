#pragma once
// Monitors and the pointer of a test's X server, without X11's macros in the tests.
#include <memory>
#include <string>

namespace pv::test {

class XMonitors {
public:
    explicit XMonitors(const std::string& display);
    ~XMonitors();
    bool open() const;
    // Defines a monitor of the screen: over the screen's output, or a virtual one without.
    bool set_monitor(const std::string& name, int x, int y, int w, int h, bool primary, bool over_output);
    // The top-level window under the pointer (0: none).
    unsigned long window_under_pointer();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::test
