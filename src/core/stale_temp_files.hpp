#pragma once
#include "core/data_dir.hpp"

namespace pv::core {

// At start: removes what killed writes of an earlier run left beside the stores (the data
// folder, the pattern files, each session folder, the secret key's folder).
void remove_stale_store_temp_files(const DataDir& data);

}  // namespace pv::core
