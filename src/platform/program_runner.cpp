#include "platform/program_runner.hpp"

#include <memory>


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

}  // namespace

std::shared_ptr<ProgramRunner> no_program_runner() { return std::make_shared<NoPrograms>(); }



}  // namespace pv::platform
