#include "ai/model_setup.hpp"

// Set by the build (PV_OLLAMA_ARCHIVE_URL, PV_OLLAMA_ARCHIVE_SHA256); both empty by default,
// and then the program is never downloaded.
#ifndef PV_OLLAMA_ARCHIVE_URL
#define PV_OLLAMA_ARCHIVE_URL ""
#endif
#ifndef PV_OLLAMA_ARCHIVE_SHA256
#define PV_OLLAMA_ARCHIVE_SHA256 ""
#endif

namespace pv::ai {

InstallerSource built_in_installer_source() { return {PV_OLLAMA_ARCHIVE_URL, PV_OLLAMA_ARCHIVE_SHA256}; }

}  // namespace pv::ai
