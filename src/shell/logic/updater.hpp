#pragma once
// The signed self-updater: finds a newer version in the update manifest and downloads its
// package, which is kept only after its minisign signature checks out. It never installs.
//
// The manifest (ours):
//   {"version": "0.2.0", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<.minisig text or its Base64>"}}}
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace pv::shell {

inline constexpr const char* kUpdatePlatform = "linux-x86_64";

struct UpdateInfo {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;
};

// Fetches an address; answers the body of a 2xx answer, at most max_bytes of it.
using HttpGet = std::function<Result<std::string>(const std::string& url, std::size_t max_bytes)>;

// https anywhere; plain http only to the loopback host (tests).
bool is_allowed_update_url(const std::string& url);
// -1, 0 or 1; a version that is not MAJOR.MINOR.PATCH[-pre][+build] answers nothing.
std::optional<int> compare_versions(const std::string& a, const std::string& b);
Result<UpdateInfo> parse_update_manifest(const std::string& text);

class Updater {
public:
    Updater(std::vector<std::string> endpoints, std::string pubkey, std::string current_version,
            std::filesystem::path download_dir, HttpGet get);

    // The newer update, or none (also when no endpoint is set). The JSON text of the answer is
    // built by update_to_json.
    Result<std::optional<UpdateInfo>> check();
    // Checks again when nothing was found before; verifies, then keeps the package. Answers
    // the path of the kept file.
    Result<std::filesystem::path> download();

private:
    std::vector<std::string> endpoints_;
    std::string pubkey_;
    std::string current_;
    std::filesystem::path dir_;
    HttpGet get_;
    std::mutex mutex_;
    std::optional<UpdateInfo> found_;
};

std::string update_to_json(const std::optional<UpdateInfo>& update, const std::string& current_version);

// The libcurl getter used by the program.
HttpGet curl_http_get();

}  // namespace pv::shell
