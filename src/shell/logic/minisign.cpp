#include "shell/logic/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "common/codecs.hpp"

namespace pv::shell {

namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::string_view strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A file may arrive as its text or Base64 of its text; text files begin with a comment line.
std::string as_file_text(std::string_view text) {
    auto trimmed = strip(text);
    if (starts_with(trimmed, "untrusted comment:")) return std::string(text);
    if (auto decoded = base64_decode(trimmed); decoded && starts_with(*decoded, "untrusted comment:"))
        return *decoded;
    return std::string(text);
}

bool sodium_ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
    std::string file = as_file_text(text);
    std::string_view key_line;
    auto lines = split_lines(file);
    if (lines.size() == 1 || (lines.size() >= 1 && !starts_with(lines[0], "untrusted comment:"))) {
        key_line = strip(lines.empty() ? std::string_view{} : lines[0]);
    } else if (lines.size() >= 2) {
        key_line = strip(lines[1]);
    }
    auto raw = base64_decode(key_line);
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
        return Error{"the update public key is not a minisign public key"};
    MinisignPublicKey k;
    std::memcpy(k.key_id.data(), raw->data() + 2, 8);
    std::memcpy(k.key.data(), raw->data() + 10, 32);
    return k;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    std::string file = as_file_text(text);
    auto lines = split_lines(file);
    if (lines.size() < 4 || !starts_with(lines[0], "untrusted comment:") ||
        !starts_with(lines[2], "trusted comment: "))
        return Error{"the signature is not a minisign signature"};
    auto raw = base64_decode(strip(lines[1]));
    if (!raw || raw->size() != 74) return Error{"the signature is not a minisign signature"};
    MinisignSignature s;
    if (raw->compare(0, 2, "ED") == 0) s.prehashed = true;
    else if (raw->compare(0, 2, "Ed") != 0) return Error{"the signature uses an unknown algorithm"};
    std::memcpy(s.key_id.data(), raw->data() + 2, 8);
    std::memcpy(s.signature.data(), raw->data() + 10, 64);
    s.trusted_comment = std::string(lines[2].substr(std::strlen("trusted comment: ")));
    auto global = base64_decode(strip(lines[3]));
    if (!global || global->size() != 64) return Error{"the signature is not a minisign signature"};
    std::memcpy(s.global_signature.data(), global->data(), 64);
    return s;
}

Result<std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig,
                                    std::string_view data) {
    if (!sodium_ready()) return Error{"the signature check could not start"};
    if (sig.key_id != key.key_id) return Error{"the signature was made with another key"};
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    int bad;
    if (sig.prehashed) {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, bytes, data.size(), nullptr, 0);
        bad = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.key.data());
    } else {
        bad = crypto_sign_verify_detached(sig.signature.data(), bytes, data.size(), key.key.data());
    }
    if (bad) return Error{"the signature does not match the file"};
    std::string signed_comment(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    signed_comment += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), key.key.data()))
        return Error{"the signature's trusted comment does not match"};
    return sig.trusted_comment;
}

Result<std::string> verify_minisign(std::string_view public_key_text, std::string_view signature_text,
                                    std::string_view data) {
    auto key = parse_minisign_public_key(public_key_text);
    if (!key) return Error{key.error()};
    auto sig = parse_minisign_signature(signature_text);
    if (!sig) return Error{sig.error()};
    return verify_minisign(*key, *sig, data);
}

}  // namespace pv::shell
