#pragma once
// Z85 and Base64 encodings.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Z85: each 4-byte group, read big-endian, gives 5 characters. Length must be a multiple of 4.
std::string z85_encode(const unsigned char* data, std::size_t size);
std::optional<std::vector<unsigned char>> z85_decode(std::string_view text);

// Standard Base64 with padding.
std::string base64_encode(const unsigned char* data, std::size_t size);
inline std::string base64_encode(std::string_view bytes) {
    return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace pv
