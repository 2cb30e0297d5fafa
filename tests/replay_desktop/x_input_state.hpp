#pragma once
// The X server's own record of which keys and mouse buttons are down, read over a connection
// of its own (apart from the X headers, whose macros clash with the tests').
#include <memory>
#include <string>
#include <vector>

namespace pv::test {

class XInputState {
public:
    explicit XInputState(const std::string& display);
    ~XInputState();
    bool ok() const;
    // What is down now: "key <keysym name>" per key, "button <n>" per button.
    std::vector<std::string> down();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::test
