#include "shell/logic/updater.hpp"

#include <cctype>

#include "common/files.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "shell/logic/minisign.hpp"

namespace pv::shell {

namespace {

constexpr std::size_t kManifestLimit = 1 << 20;
constexpr std::size_t kPackageLimit = std::size_t{512} << 20;

bool starts_with(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

struct Version {
    std::vector<unsigned long> core;
    std::string pre;
};

std::optional<Version> parse_version(const std::string& text) {
    std::string s = text;
    if (auto plus = s.find('+'); plus != std::string::npos) s.resize(plus);
    Version v;
    if (auto dash = s.find('-'); dash != std::string::npos) {
        v.pre = s.substr(dash + 1);
        s.resize(dash);
        if (v.pre.empty()) return std::nullopt;
    }
    std::size_t i = 0;
    while (true) {
        std::size_t j = i;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        if (j == i || j - i > 9) return std::nullopt;
        v.core.push_back(std::stoul(s.substr(i, j - i)));
        if (j == s.size()) break;
        if (s[j] != '.') return std::nullopt;
        i = j + 1;
    }
    if (v.core.size() != 3) return std::nullopt;
    return v;
}

const json::Value* member(const json::Value& v, std::string_view key) {
    return v.is_object() ? v.find(key) : nullptr;
}

std::optional<std::string> text_member(const json::Value& v, std::string_view key) {
    const auto* m = member(v, key);
    if (!m || !m->is_string()) return std::nullopt;
    return m->text;
}

// Only characters that can never leave the download folder end up in the file name.
std::string safe_file_part(const std::string& s) {
    std::string out;
    for (char c : s) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return out;
}

}  // namespace

bool is_allowed_update_url(const std::string& url) {
    if (starts_with(url, "https://")) return url.size() > 8;
    return is_loopback_http(url);
}

std::optional<int> compare_versions(const std::string& a, const std::string& b) {
    auto va = parse_version(a), vb = parse_version(b);
    if (!va || !vb) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (va->core[i] != vb->core[i]) return va->core[i] < vb->core[i] ? -1 : 1;
    if (va->pre == vb->pre) return 0;
    if (va->pre.empty()) return 1;  // a release is newer than its pre-releases
    if (vb->pre.empty()) return -1;
    return va->pre < vb->pre ? -1 : 1;
}

Result<UpdateInfo> parse_update_manifest(const std::string& text) {
    auto parsed = json::parse(text);
    if (!parsed) return Error{"the update manifest is not valid JSON: " + parsed.error()};
    const auto& root = *parsed;
    UpdateInfo info;
    auto version = text_member(root, "version");
    if (!version) return Error{"the update manifest has no version"};
    info.version = *version;
    if (info.version.size() > 1 && info.version[0] == 'v') info.version.erase(0, 1);
    if (!compare_versions(info.version, "0.0.0")) return Error{"the update manifest's version is not a version"};
    info.notes = text_member(root, "notes").value_or("");
    info.pub_date = text_member(root, "pub_date").value_or("");
    const auto* platforms = member(root, "platforms");
    const auto* mine = platforms ? member(*platforms, kUpdatePlatform) : nullptr;
    if (!mine) return Error{std::string("the update manifest has no package for ") + kUpdatePlatform};
    auto url = text_member(*mine, "url");
    auto sig = text_member(*mine, "signature");
    if (!url || !sig) return Error{"the update manifest's package lacks its url or signature"};
    if (!is_allowed_update_url(*url)) return Error{"the update package's address is not https"};
    info.url = *url;
    info.signature = *sig;
    return info;
}

Updater::Updater(std::vector<std::string> endpoints, std::string pubkey, std::string current_version,
                 std::filesystem::path download_dir, HttpGet get)
    : endpoints_(std::move(endpoints)),
      pubkey_(std::move(pubkey)),
      current_(std::move(current_version)),
      dir_(std::move(download_dir)),
      get_(std::move(get)) {}

Result<std::optional<UpdateInfo>> Updater::check() {
    std::optional<std::string> last_error;
    for (const auto& endpoint : endpoints_) {
        if (!is_allowed_update_url(endpoint)) {
            last_error = "the update endpoint is not https";
            continue;
        }
        auto body = get_(endpoint, kManifestLimit);
        if (!body) {
            last_error = body.error();
            continue;
        }
        auto info = parse_update_manifest(*body);
        if (!info) return Error{info.error()};
        std::optional<UpdateInfo> found;
        if (compare_versions(info->version, current_).value_or(0) > 0) found = std::move(info).value();
        std::lock_guard lock(mutex_);
        found_ = found;
        return found;
    }
    if (last_error) return Error{"the update check failed: " + *last_error};
    return std::optional<UpdateInfo>{};
}

Result<std::filesystem::path> Updater::download() {
    std::optional<UpdateInfo> update;
    {
        std::lock_guard lock(mutex_);
        update = found_;
    }
    if (!update) {
        auto checked = check();
        if (!checked) return Error{checked.error()};
        update = *checked;
    }
    if (!update) return Error{"no update is available"};
    if (pubkey_.empty()) return Error{"no update key is configured, so no package can be trusted"};
    auto package = get_(update->url, kPackageLimit);
    if (!package) return Error{"the update download failed: " + package.error()};
    // Verify before anything is written: an unverified package never reaches the disk.
    auto verified = verify_minisign(pubkey_, update->signature, *package);
    if (!verified) return Error{"the update package was refused: " + verified.error()};
    create_private_dirs(dir_);
    auto path = dir_ / ("parvolin-" + safe_file_part(update->version) + "-" + kUpdatePlatform + ".pkg");
    if (auto written = write_file_atomic(path, *package); !written) return Error{written.error()};
    return path;
}

std::string update_to_json(const std::optional<UpdateInfo>& update, const std::string& current_version) {
    if (!update) return "null";
    json::Writer w;
    w.begin_object();
    w.key("body");
    w.string(update->notes);
    w.key("currentVersion");
    w.string(current_version);
    w.key("date");
    w.string(update->pub_date);
    w.key("version");
    w.string(update->version);
    w.end_object();
    return w.take();
}

}  // namespace pv::shell
