#pragma once
// Runs a program of the test machine with an argument array (no shell) and waits for it.
#include <string>
#include <vector>

namespace pv::test {

struct ChildResult {
    int exit_code = -1;
    std::string output;  // standard output and error together
};
ChildResult run_child(const std::vector<std::string>& argv, const std::string& stdin_text = "");

}  // namespace pv::test
