#pragma once
// The page assets as the shell serves them: looked up by path, decoded from Brotli on first
// use and kept decoded afterwards.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "context/embedded_assets.hpp"

namespace pv::context {

struct Asset {
    std::string path;
    std::string mime;
    const std::string* bytes;  // decoded; lives as long as the table
};

// The path part of a request: query and fragment cut off.
std::string_view asset_path_of(std::string_view path_and_query);

class AssetTable {
public:
    AssetTable() : AssetTable(nullptr, 0) {}
    AssetTable(const EmbeddedAsset* entries, std::size_t count);
    // The table compiled into the program.
    static AssetTable embedded();

    // "/recorder.html?start=5" finds "/recorder.html"; a path not in the table answers
    // "asset not found: <path>".
    Result<Asset> lookup(std::string_view path_and_query) const;

    std::size_t size() const;
    const EmbeddedAsset& entry(std::size_t i) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Decodes one Brotli stream that must give exactly expected_size bytes.
Result<std::string> brotli_decode(const unsigned char* data, std::size_t size, std::size_t expected_size);

}  // namespace pv::context
