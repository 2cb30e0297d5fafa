#pragma once
// The operating-system text of the launch ping, built from the platform's raw version facts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_info.hpp"

namespace pv::ai {

// A build text read as an unsigned 32-bit decimal: digits only, one leading "+" allowed,
// nothing else (no white space, no sign, no overflow).
std::optional<std::uint32_t> parse_build_number(std::string_view text);

// "Windows <major> (<build>)": the build is the stored "CurrentBuildNumber" without trailing
// NULs ("" when unreadable); the major is 11 from build 22000 on, otherwise the stored
// "CurrentMajorVersionNumber" (0 when unreadable).
std::string windows_os_text(const std::optional<std::string>& build_number,
                            std::optional<std::uint32_t> major_version);

// The value of a key of an os-release text, its quoting undone; none when absent.
std::optional<std::string> os_release_value(std::string_view os_release, std::string_view key);

// "Linux <VERSION_ID> (<kernel release>)", e.g. "Linux 12 (6.1.0-18-amd64)"; an unreadable
// version counts as 0 and an unreadable release as "", as on Windows.
std::string linux_os_text(const std::optional<std::string>& os_release,
                          const std::optional<std::string>& kernel_release);

// The text for the facts' platform.
std::string os_text(const platform::OsVersionFacts& facts);

}  // namespace pv::ai
