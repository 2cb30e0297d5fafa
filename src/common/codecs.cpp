/*
 * Converts bytes to and from Z85 text with the local 85-character alphabet, and to and from padded
 * standard Base64 through libsodium. Z85 reads each 4-byte group big-endian as one 32-bit number
 * and writes it as five base-85 digits, most significant first. Input of the wrong length gives an
 * empty string or nullopt.
 */
#include "common/codecs.hpp"

#include <sodium.h>

#include <cstdint>

namespace pv {

namespace {
const char kZ85[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode(const unsigned char* data, std::size_t size) {
    std::string out;
    // A size that is not a multiple of 4 yields an empty string, the same result as empty input.
    if (size % 4 != 0) return out;
    out.reserve(size / 4 * 5);
    for (std::size_t i = 0; i < size; i += 4) {
        std::uint32_t v = (std::uint32_t(data[i]) << 24) | (std::uint32_t(data[i + 1]) << 16) |
                          (std::uint32_t(data[i + 2]) << 8) | std::uint32_t(data[i + 3]);
        char group[5];
        // Digits fill from the right: v = 85 gives 0,0,0,1,0, so the group is "00010".
        for (int k = 4; k >= 0; --k) {
            group[k] = kZ85[v % 85];
            v /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

std::optional<std::vector<unsigned char>> z85_decode(std::string_view text) {
    if (text.size() % 5 != 0) return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < 5; ++k) {
            // The search covers only the 85 alphabet characters, so the array's terminating NUL
            // never matches.
            const char* p = std::char_traits<char>::find(kZ85, 85, text[i + k]);
            if (!p) return std::nullopt;
            v = v * 85 + static_cast<std::uint64_t>(p - kZ85);
        }
        // Five digits reach up to 85^5 - 1 = 4437053124, above 2^32 - 1, so larger values are
        // rejected instead of wrapping.
        if (v > 0xFFFFFFFFull) return std::nullopt;
        out.push_back(static_cast<unsigned char>(v >> 24));
        out.push_back(static_cast<unsigned char>(v >> 16));
        out.push_back(static_cast<unsigned char>(v >> 8));
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

std::string base64_encode(const unsigned char* data, std::size_t size) {
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string out(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, variant);
    // The encoded length includes a NUL terminator, which libsodium writes.
    out.pop_back();  // the terminating NUL
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    // Three bytes per four characters plus 3 spare covers the decoded length of any text this
    // size.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    // end must reach the end of the text, so characters libsodium stopped at make the decode fail
    // instead of being ignored.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

}  // namespace pv
