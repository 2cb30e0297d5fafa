#pragma once
// The model server's program archive: its SHA-256, and unpacking it into the program folder
// with every member checked first, so nothing lands outside the folder.
#include <sodium.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace pv::ai {

class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);
    // Lower-case hexadecimal of the digest; the object is done with afterwards.
    std::string hex_digest();

private:
    crypto_hash_sha256_state state_;
};

// The error names the first member that is absolute, holds "..", is a link whose target is
// absolute or holds "..", or is a device, a pipe or a socket. Nothing is unpacked then.
Status check_archive_members(const std::filesystem::path& archive);

// Checks every member, then unpacks them below dest (created 0700 when missing). Permission
// bits are kept without set-id bits and without write access for others.
Status unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& dest);

}  // namespace pv::ai
