#pragma once
#include "platform/program_runner.hpp"

namespace pv::platform::linux_impl {

// posix_spawn with argument arrays; pipes and descriptors close on exec, and every other
// descriptor is closed in the child, so a long-lived child never holds a pipe of ours open.
class PosixProgramRunner final : public ProgramRunner {
public:
    Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) override;
    Result<ProgramExit> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::function<void(std::string_view)>& on_stdout,
                            std::string* stderr_tail) override;
    int end_instances_of(const std::filesystem::path& program) override;
};

}  // namespace pv::platform::linux_impl
