#include "platform/program_runner.hpp"

#include <memory>
#include <utility>

#include "platform/installed.hpp"

namespace pv::platform {

namespace {

class NoPrograms final : public ProgramRunner {
public:
    Status start_detached(const std::filesystem::path&, const std::vector<std::string>&) override {
        return Error{"programs cannot be run here"};
    }
    Result<ProgramExit> run(const std::filesystem::path&, const std::vector<std::string>&,
                            const std::function<void(std::string_view)>&, std::string*) override {
        return Error{"programs cannot be run here"};
    }
    int end_instances_of(const std::filesystem::path&) override { return 0; }
};

Installed<ProgramRunner, NoPrograms> g_runner;
}  // namespace

std::shared_ptr<ProgramRunner> no_program_runner() { return std::make_shared<NoPrograms>(); }

std::shared_ptr<ProgramRunner> program_runner() { return g_runner.get(); }

void set_program_runner(std::shared_ptr<ProgramRunner> runner) { g_runner.set(std::move(runner)); }

}  // namespace pv::platform
