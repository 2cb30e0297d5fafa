#pragma once
// Running other programs: always from an argument array, never through a shell. Children
// inherit none of our descriptors besides the ones given here.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace pv::platform {

struct ProgramExit {
    bool exited = false;  // false: ended by a signal
    int code = 0;         // the exit code, or the signal's number
    bool success() const { return exited && code == 0; }
};

class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    // Starts the program in a session of its own with no standard streams, without waiting for
    // it; it is reaped when it ends. The error is the system's text ("program not found: …"
    // when there is no such file).
    virtual Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) = 0;
    // Runs the program and waits for it. Its standard output goes to on_stdout chunk by chunk;
    // its standard error is drained meanwhile and its last bytes kept in stderr_tail.
    virtual Result<ProgramExit> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    const std::function<void(std::string_view)>& on_stdout,
                                    std::string* stderr_tail) = 0;
    // Ends the running processes of this user whose executable is exactly that program; never
    // any other process. Answers how many were told to end.
    virtual int end_instances_of(const std::filesystem::path& program) = 0;
};

// The stand-in for a desktop that has none: it answers as the interface says of a missing one.
std::shared_ptr<ProgramRunner> no_program_runner();

}  // namespace pv::platform
