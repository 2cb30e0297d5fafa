#pragma once
// The page assets compiled into the program. The table itself is generated at build time
// from frontend/dist by frontend/scripts/embed-assets.mjs (Brotli-compressed bytes).
#include <cstddef>

namespace pv::context {

struct EmbeddedAsset {
    const char* path;            // starts with "/", e.g. "/index.html"
    const unsigned char* data;   // Brotli stream
    std::size_t stored_size;     // bytes of the Brotli stream
    std::size_t decoded_size;    // bytes once decoded
    const char* mime;            // e.g. "text/html"
};

const EmbeddedAsset* embedded_assets();
std::size_t embedded_asset_count();

}  // namespace pv::context
