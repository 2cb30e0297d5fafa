#include "recording/session_files.hpp"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "common/files.hpp"
#include "common/folder_listing.hpp"
#include "common/json_record.hpp"
#include "common/text.hpp"

template <>
struct pv::json::Record<pv::recording::CaptureGeometry> {
    static constexpr const char* name = "CaptureGeometry";
    static auto fields() {
        using G = pv::recording::CaptureGeometry;
        return std::tuple{field("x", &G::x), field("y", &G::y), field("width", &G::width),
                          field("height", &G::height)};
    }
};

namespace pv::recording {

namespace fs = std::filesystem;

namespace {
std::string numbered(const char* prefix, std::uint64_t n, const char* suffix) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%04" PRIu64 "%s", prefix, n, suffix);
    return buf;
}
}  // namespace

std::string frame_file_name(std::uint64_t n) { return numbered("frame_", n, ".jpg"); }

std::string description_file_name(std::uint64_t n) { return numbered("frame_", n, "_desc.txt"); }

bool is_frame_file_name(std::string_view name) {
    if (name.substr(0, 6) != "frame_") return false;
    std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && name.substr(dot + 1) == "jpg";
}

void sort_frame_paths(std::vector<fs::path>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) {
        return std::string_view(a.native()) < std::string_view(b.native());
    });
}

Result<std::vector<fs::path>> list_frame_files(const fs::path& dir) {
    auto names = list_folder_names(dir);
    if (!names) return Error{names.error()};
    std::vector<fs::path> frames;
    for (const std::string& name : *names) {
        if (!is_valid_utf8(name) || !is_frame_file_name(name)) continue;
        frames.push_back(dir / name);
    }
    sort_frame_paths(frames);
    return frames;
}

Status write_capture_geometry(const fs::path& dir, const CaptureGeometry& g) {
    return write_file_atomic(dir / kCaptureFileName, json::encode_compact(g));
}

std::optional<CaptureGeometry> read_capture_geometry(const fs::path& dir) {
    auto text = read_file_no_follow(dir / kCaptureFileName, kMaxCaptureFileBytes);
    if (!text) return std::nullopt;
    auto g = json::decode_text<CaptureGeometry>(*text);
    if (!g) return std::nullopt;
    return *g;
}

DesktopPoint frame_point_to_desktop(const CaptureGeometry& g, double frame_x, double frame_y,
                                    std::uint32_t frame_width, std::uint32_t frame_height) {
    auto clamp32 = [](double v) -> std::int32_t {
        if (!(v == v)) return 0;
        if (v <= -2147483648.0) return INT32_MIN;
        if (v >= 2147483647.0) return INT32_MAX;
        return static_cast<std::int32_t>(v);
    };
    double sx = frame_width ? static_cast<double>(g.width) / frame_width : 1.0;
    double sy = frame_height ? static_cast<double>(g.height) / frame_height : 1.0;
    return {clamp32(g.x + frame_x * sx), clamp32(g.y + frame_y * sy)};
}

std::optional<fs::path> confine_session_dir(std::string_view session_dir, const fs::path& sessions_root) {
    if (session_dir.empty() || session_dir.find('\0') != std::string_view::npos) return std::nullopt;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(sessions_root, ec);
    if (ec) return std::nullopt;
    fs::path wanted = fs::weakly_canonical(fs::absolute(fs::path(session_dir), ec), ec);
    if (ec) return std::nullopt;
    // Strictly below the root: every element of the root, then at least one more.
    auto r = root.begin(), w = wanted.begin();
    for (; r != root.end(); ++r, ++w) {
        if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator
        if (w == wanted.end() || *r != *w) return std::nullopt;
    }
    bool below = false;
    for (; w != wanted.end(); ++w)
        if (!w->empty()) below = true;
    if (!below) return std::nullopt;
    return wanted;
}

namespace {

// A decimal number as the recorder writes it: digits only, no leading zero but for "0".
template <class T>
std::optional<T> plain_decimal(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    T n{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

}  // namespace

std::optional<ClickCropName> parse_click_crop_name(std::string_view name) {
    constexpr std::string_view prefix = "click_", suffix = ".jpg";
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return std::nullopt;
    std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    auto first = rest.find('_');
    auto second = first == std::string_view::npos ? first : rest.find('_', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto ts = plain_decimal<std::uint64_t>(rest.substr(0, first));
    auto left = plain_decimal<std::int32_t>(rest.substr(first + 1, second - first - 1));
    auto top = plain_decimal<std::int32_t>(rest.substr(second + 1));
    if (!ts || !left || !top) return std::nullopt;
    return ClickCropName{*ts, *left, *top};
}

std::string click_crop_name(std::uint64_t ts, std::int32_t left, std::int32_t top) {
    return "click_" + std::to_string(ts) + "_" + std::to_string(left) + "_" + std::to_string(top) + ".jpg";
}

}  // namespace pv::recording
