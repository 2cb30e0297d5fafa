#include "commands/program_desktop.hpp"

#include <cstdlib>
#include <memory>
#include <utility>

#include "ai/launch_ping.hpp"
#include "ai/model_setup.hpp"
#include "ai/screen_text.hpp"

namespace pv::commands {

core::Desktop program_desktop(platform::Platform platform, core::DataDir data) {
    core::Desktop d;
    d.platform = std::move(platform);
    d.data = std::move(data);
    d.replay_text = std::make_shared<ai::OcrEngineCell>(ai::init_ocr_engine);
    d.postprocess_text = std::make_shared<ai::OcrEngineCell>(ai::init_ocr_engine);
    d.analytics_endpoint = ai::built_in_analytics_endpoint();
    ai::InstallerSource source = ai::built_in_installer_source();
    d.server_archive_url = std::move(source.url);
    d.server_archive_sha256 = std::move(source.sha256_hex);
    if (const char* path = std::getenv("PATH")) d.search_path = path;
    return d;
}

}  // namespace pv::commands
