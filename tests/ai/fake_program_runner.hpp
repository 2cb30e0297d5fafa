#pragma once
// A program runner that runs nothing: every program is missing and none is running.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_runner.hpp"

namespace pv::test {

class FakeProgramRunner final : public platform::ProgramRunner {
public:
    Status start_detached(const std::filesystem::path& program, const std::vector<std::string>&) override {
        return Error{"program not found: " + program.string()};
    }
    Result<platform::ProgramExit> run(const std::filesystem::path& program, const std::vector<std::string>&,
                                      const std::function<void(std::string_view)>&, std::string*) override {
        return Error{"program not found: " + program.string()};
    }
    int end_instances_of(const std::filesystem::path&) override { return 0; }
};

}  // namespace pv::test
