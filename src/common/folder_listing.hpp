#pragma once
// The names in a folder, read one entry at a time, so that one entry the system cannot deliver
// costs that entry and not the rest of the listing.
#include <dirent.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace pv {

// The next entry of an open folder: readdir's contract (none with errno set on an error, none
// with errno untouched at the end).
using ReadFolderEntry = dirent* (*)(DIR*);

// The names of the folder's entries in the order the file system gives them, without "." and
// "..". A failed read is tried again, since the system may deliver the entries after it; a few
// failures in a row end the listing with what was read. A folder that cannot be opened answers
// the operating system's text.
Result<std::vector<std::string>> list_folder_names(const std::filesystem::path& dir,
                                                    ReadFolderEntry next = ::readdir);

}  // namespace pv
