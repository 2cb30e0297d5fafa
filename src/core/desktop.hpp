#pragma once
// Everything the logic takes from the machine and the world around it: the platform, the text
// readers, the addresses of the peers and where the user's files are. The program's start and
// pv-invoke each build one and hand it down in every command's CallEnv; the long-running bodies
// (recorder threads, replay, post-processing) make their port structs from it. Tests build
// their own from fakes, so two Desktops in one process never see each other, and nothing here
// is process-wide.
#include <memory>
#include <string>

#include "core/data_dir.hpp"
#include "platform/platform.hpp"

namespace pv::ai {
class OcrEngineCell;  // ai/screen_text.hpp: an engine built on first use and kept
}  // namespace pv::ai

namespace pv::core {

inline constexpr const char* kDefaultModelServerBase = "http://127.0.0.1:11434";

struct Desktop {
    platform::Platform platform;
    DataDir data;
    // The replay's reader of the live screen and the post-processing's reader of stopped
    // sessions; they never share an engine. None: nothing is read.
    std::shared_ptr<ai::OcrEngineCell> replay_text;
    std::shared_ptr<ai::OcrEngineCell> postprocess_text;
    // The local model server; only a loopback http address is ever used.
    std::string model_server_base = kDefaultModelServerBase;
    // The launch ping's base address; empty sends nothing.
    std::string analytics_endpoint;
    // Where the model server's program archive comes from and the SHA-256 it must have; both
    // empty: it is never downloaded.
    std::string server_archive_url;
    std::string server_archive_sha256;
    // The folders a program named without a path is looked for in ($PATH at start).
    std::string search_path;
};

}  // namespace pv::core
