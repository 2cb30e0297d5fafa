#include "common/text.hpp"

#include <utility>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace pv {

namespace {

// Decodes one character at i; answers its length, or 0 when the bytes there are not valid.
std::size_t utf8_char_len(std::string_view s, std::size_t i, UChar32* out = nullptr) {
    int32_t idx = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), idx, static_cast<int32_t>(s.size()), c);
    if (c < 0) return 0;
    if (out) *out = c;
    return static_cast<std::size_t>(idx) - i;
}

void append_utf8(std::string& out, UChar32 c) {
    char buf[4];
    int32_t len = 0;
    UBool err = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, c, err);
    if (!err) out.append(buf, static_cast<std::size_t>(len));
}

}  // namespace

std::size_t utf8_valid_prefix(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = utf8_char_len(text, i);
        if (n == 0) return i;
        i += n;
    }
    return i;
}

bool is_valid_utf8(std::string_view text) { return utf8_valid_prefix(text) == text.size(); }

std::string make_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : utf8_char_len(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        UChar32 c = 0;
        std::size_t n = utf8_char_len(text, i, &c);
        if (n == 0) {  // not valid UTF-8: the byte is kept as it is
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        i += n;
        // Full mapping of this one character, without context (Σ always gives σ).
        UChar src[2];
        int32_t src_len = 0;
        U16_APPEND_UNSAFE(src, src_len, c);
        UChar dst[8];
        UErrorCode status = U_ZERO_ERROR;
        int32_t dst_len = u_strToLower(dst, 8, src, src_len, "", &status);
        if (U_FAILURE(status) || dst_len > 8) {
            append_utf8(out, u_tolower(c));
            continue;
        }
        for (int32_t k = 0; k < dst_len;) {
            UChar32 lc;
            U16_NEXT(dst, k, dst_len, lc);
            append_utf8(out, lc);
        }
    }
    return out;
}

bool equals_ignore_case(std::string_view a, std::string_view b) { return to_lower(a) == to_lower(b); }

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    std::size_t end = max_bytes;
    // Back off over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

namespace {
// Bytes of the character at i and the UTF-16 units it takes; an invalid byte counts as one
// byte and one unit (it becomes U+FFFD).
std::pair<std::size_t, std::size_t> utf16_step(std::string_view text, std::size_t i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) return {1, 1};
    UChar32 c = 0xFFFD;
    std::size_t n = utf8_char_len(text, i, &c);
    if (n == 0) return {1, 1};
    return {n, c > 0xFFFF ? 2 : 1};
}
}  // namespace

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto [bytes, w] = utf16_step(text, i);
        units += w;
        i += bytes;
    }
    return units;
}

std::string cut_utf16_units(std::string_view text, std::size_t max_units) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        auto [bytes, w] = utf16_step(text, i);
        if (units + w > max_units) break;
        units += w;
        i += bytes;
    }
    return std::string(text.substr(0, i));
}

std::string trim(std::string_view text) {
    // Unicode White_Space, so a title padded with no-break spaces names the same application.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto len = static_cast<int32_t>(text.size());
    int32_t b = 0;
    while (b < len) {
        int32_t next = b;
        UChar32 c;
        U8_NEXT(bytes, next, len, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        b = next;
    }
    int32_t e = len;
    while (e > b) {
        int32_t prev = e;
        UChar32 c;
        U8_PREV(bytes, b, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        e = prev;
    }
    return std::string(text.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b)));
}

std::string app_name_from_title(std::string_view title) {
    // Left to right without overlaps: "Doc - - Editor" is "Doc" and "- Editor".
    static constexpr std::string_view sep = " - ";
    std::size_t last_start = 0;
    for (auto pos = title.find(sep); pos != std::string_view::npos; pos = title.find(sep, pos + sep.size()))
        last_start = pos + sep.size();
    return trim(title.substr(last_start));
}

bool is_user_app_name(std::string_view app_name) {
    return app_name != "Program Manager" && app_name != "Parvolin";
}

}  // namespace pv
