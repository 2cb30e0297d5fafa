/*
 * Serves the compiled-in page assets by request path and decodes each Brotli stream at most once
 * per table. All copies of an AssetTable share one State through a shared_ptr. State holds the
 * entries array and one slot per entry. lookup cuts the query and fragment off, scans for an exact
 * path match, then decodes through that entry's once_flag. The bytes or error text it keeps are
 * reused by every later lookup. The returned Asset points into the slot, so its bytes stay valid
 * while any copy of the table exists.
 */
#include "context/asset_table.hpp"

#include <brotli/decode.h>

#include <mutex>
#include <vector>

namespace pv::context {

struct AssetTable::State {
    // After its once_flag has run, a slot holds either the decoded bytes or a non-empty error
    // text, never both.
    struct Slot {
        std::once_flag once;
        std::optional<std::string> bytes;
        std::string error;
    };
    const EmbeddedAsset* entries;
    std::size_t count;
    std::unique_ptr<Slot[]> slots;
};

std::string_view asset_path_of(std::string_view path_and_query) {
    // Whichever of '?' or '#' comes first ends the path: "/a.html#x?y" gives "/a.html".
    auto cut = path_and_query.find_first_of("?#");
    return cut == std::string_view::npos ? path_and_query : path_and_query.substr(0, cut);
}

Result<std::string> brotli_decode(const unsigned char* data, std::size_t size, std::size_t expected_size) {
    // The decoded size is known from the table, so one call into a buffer of exactly that size
    // (plus one byte, which must stay unused) both decodes and checks the length.
    std::string out(expected_size + 1, '\0');
    // Passes the buffer capacity in and receives the decoded byte count back. A stream one byte
    // too long fills the spare byte and fails the size check; a longer one makes the call fail.
    std::size_t out_size = out.size();
    auto r = BrotliDecoderDecompress(size, data, &out_size, reinterpret_cast<std::uint8_t*>(out.data()));
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return Error{"the asset's Brotli stream is damaged"};
    if (out_size != expected_size) return Error{"the asset decodes to an unexpected size"};
    out.resize(out_size);
    return out;
}

AssetTable::AssetTable(const EmbeddedAsset* entries, std::size_t count)
    : state_(std::make_shared<State>()) {
    state_->entries = entries;
    state_->count = count;
    state_->slots = std::make_unique<State::Slot[]>(count);
}

AssetTable AssetTable::embedded() { return AssetTable(embedded_assets(), embedded_asset_count()); }

std::size_t AssetTable::size() const { return state_->count; }

const EmbeddedAsset& AssetTable::entry(std::size_t i) const { return state_->entries[i]; }

Result<Asset> AssetTable::lookup(std::string_view path_and_query) const {
    auto path = asset_path_of(path_and_query);
    for (std::size_t i = 0; i < state_->count; ++i) {
        const auto& e = state_->entries[i];
        if (path != e.path) continue;
        auto& slot = state_->slots[i];
        // Concurrent first lookups of one path wait for a single decode. A failed decode is
        // remembered, not retried.
        std::call_once(slot.once, [&] {
            auto decoded = brotli_decode(e.data, e.stored_size, e.decoded_size);
            if (decoded) slot.bytes = std::move(decoded).value();
            else slot.error = decoded.error() + ": " + e.path;
        });
        // The text names the asset, e.g. "the asset decodes to an unexpected size: /index.html".
        if (!slot.bytes) return Error{slot.error};
        return Asset{e.path, e.mime, &*slot.bytes};
    }
    return Error{"asset not found: " + std::string(path)};
}

}  // namespace pv::context
