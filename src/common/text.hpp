#pragma once
// Text helpers shared by every area. Texts are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace pv {

// Full Unicode lower-case mapping, one character at a time (no context, so Σ is always σ).
std::string to_lower(std::string_view text);
// Case-insensitive comparison: both sides lower-cased.
bool equals_ignore_case(std::string_view a, std::string_view b);
// Byte-substring test; the empty text is contained in every text.
bool contains(std::string_view haystack, std::string_view needle);
// Cut to at most max_bytes, backing off to the last whole character.
std::string cut_utf8(std::string_view text, std::size_t max_bytes);
bool is_valid_utf8(std::string_view text);
// Length of the longest valid UTF-8 prefix.
std::size_t utf8_valid_prefix(std::string_view text);
// Replaces invalid sequences with U+FFFD.
std::string make_valid_utf8(std::string_view text);
// Number of UTF-16 code units the text takes.
std::size_t utf16_length(std::string_view text);
// Cut to at most max_units UTF-16 units, at a whole character.
std::string cut_utf16_units(std::string_view text, std::size_t max_units);
// Without leading and trailing Unicode white space (the no-break space included).
std::string trim(std::string_view text);

// The application name of a window: the last piece of the title split at " - " from the left,
// trimmed.
std::string app_name_from_title(std::string_view title);
// "Program Manager" (the desktop) and "Parvolin" (ourselves) never count as the user's
// applications.
bool is_user_app_name(std::string_view app_name);

// True for plain http whose host, as libcurl parses it, is "localhost", an address in
// 127.0.0.0/8 or [::1], and which carries no user information: the only addresses our
// requests may reach without TLS (the check lives in loopback_url.cpp).
bool is_loopback_http(std::string_view url);

}  // namespace pv
