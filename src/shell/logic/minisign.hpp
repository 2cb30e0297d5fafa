#pragma once
// Checks minisign signatures (Ed25519; "Ed" signs the file, "ED" its BLAKE2b-512 hash).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace pv::shell {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED"
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// Takes the key file's text, its key line alone, or the Base64 of the whole file.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);
// Takes the signature file's text, or the Base64 of it.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Success only when the key ids match, the signature covers the data and the trusted comment
// is signed too. Answers the trusted comment.
Result<std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig,
                                    std::string_view data);
Result<std::string> verify_minisign(std::string_view public_key_text, std::string_view signature_text,
                                    std::string_view data);

}  // namespace pv::shell
