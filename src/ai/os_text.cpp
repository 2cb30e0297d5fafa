/*
 * Builds the operating-system text "Name major (build)" from raw version facts. On Windows the
 * major comes from the stored major number, raised to 11 from build 22000 on. On Linux it comes
 * from VERSION_ID in an os-release text, unquoted as a shell would. The parsing helpers turn
 * anything malformed into none.
 */
#include "ai/os_text.hpp"

#include <charconv>

namespace pv::ai {

namespace {

std::string compose(std::string_view name, std::string_view major, std::string_view build) {
    // For example, ("Linux", "12", "6.1.0-18-amd64") gives "Linux 12 (6.1.0-18-amd64)", and an
    // empty build gives "Windows 0 ()".
    std::string out(name);
    out += ' ';
    out += major;
    out += " (";
    out += build;
    out += ')';
    return out;
}

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> parse_build_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // The ASCII digit check runs first, so "++1", " 1" and a lone "+" are refused; from_chars then
    // reports overflow, so "4294967296" gives none.
    if (!is_digits(text)) return std::nullopt;
    std::uint32_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::string windows_os_text(const std::optional<std::string>& build_number,
                            std::optional<std::uint32_t> major_version) {
    std::string build = build_number.value_or("");
    while (!build.empty() && build.back() == '\0') build.pop_back();
    std::uint32_t major = major_version.value_or(0);
    // Build "22631" with stored major 10 gives "Windows 11 (22631)", while "19045" keeps 10. The
    // text shown is the build as stored, with any '+' kept.
    if (auto n = parse_build_number(build); n && *n >= 22000) major = 11;
    return compose("Windows", std::to_string(major), build);
}

std::optional<std::string> os_release_value(std::string_view os_release, std::string_view key) {
    std::optional<std::string> found;
    while (!os_release.empty()) {
        std::size_t nl = os_release.find('\n');
        std::string_view line = os_release.substr(0, nl);
        os_release = nl == std::string_view::npos ? std::string_view{} : os_release.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The line must hold the key, then '='. "KEY=" passes and gives "", while "KEYX=1" and a
        // bare "KEY" are skipped.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') {
            continue;
        }
        std::string_view v = line.substr(key.size() + 1);
        std::string value;
        if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
            // Inside single quotes the text is taken verbatim, backslashes included. A lone quote
            // character is too short to count as quoted and is kept as it is.
            value = std::string(v.substr(1, v.size() - 2));
        } else if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            v = v.substr(1, v.size() - 2);
            // A backslash before any other character, or at the very end, is kept as a literal
            // backslash.
            for (std::size_t i = 0; i < v.size(); ++i) {
                // Inside double quotes a backslash escapes only $ " \ and `, as in a shell.
                if (v[i] == '\\' && i + 1 < v.size() &&
                    std::string_view("$\"\\`").find(v[i + 1]) != std::string_view::npos) {
                    ++i;
                }
                value.push_back(v[i]);
            }
        } else {
            // Unquoted values are kept exactly as written, with no escape handling.
            value = std::string(v);
        }
        found = std::move(value);  // the last assignment wins, as in a shell
    }
    return found;
}

std::string linux_os_text(const std::optional<std::string>& os_release,
                          const std::optional<std::string>& kernel_release) {
    std::optional<std::string> version;
    if (os_release) version = os_release_value(*os_release, "VERSION_ID");
    // A missing or empty VERSION_ID shows as "0".
    std::string_view major = version && !version->empty() ? std::string_view(*version) : "0";
    return compose("Linux", major, kernel_release.value_or(""));
}

std::string os_text(const platform::OsVersionFacts& facts) {
    switch (facts.family) {
        case platform::OsFamily::Windows:
            return windows_os_text(facts.build_number, facts.major_version);
        case platform::OsFamily::Linux:
            // The Linux case breaks out to the shared return after the switch.
            break;
    }
    return linux_os_text(facts.os_release, facts.kernel_release);
}

}  // namespace pv::ai
