// make_tesseract_engine for the program: loads the plugin once, on first use, from beside the
// executable or else from the build folder, and never unloads it (engines outlive any caller).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ai/tesseract/plugin_entry.hpp"
#include "ai/tesseract/tesseract_engine.hpp"

namespace pv::ai {

namespace {

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

OcrPluginMakeEngine load_plugin() {
    std::vector<std::filesystem::path> candidates;
    if (auto dir = executable_dir(); !dir.empty()) candidates.push_back(dir / kOcrPluginFile);
    candidates.push_back(std::filesystem::path(PV_OCR_PLUGIN_BUILD_DIR) / kOcrPluginFile);
    std::string errors;
    for (const auto& path : candidates) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            errors += std::string(why ? why : path.c_str()) + "; ";
            continue;
        }
        if (void* entry = dlsym(handle, kOcrPluginEntry))
            return reinterpret_cast<OcrPluginMakeEngine>(entry);
        errors += path.string() + ": no entry " + kOcrPluginEntry + "; ";
    }
    // The engine's contract is a null engine, which its users report; the cause goes to the log.
    std::fprintf(stderr, "text recognition unavailable: %s\n",
                 errors.empty() ? (std::string(kOcrPluginFile) + " not found").c_str() : errors.c_str());
    return nullptr;
}

}  // namespace

std::shared_ptr<OcrEngine> make_tesseract_engine(const TesseractOptions& options) {
    static std::once_flag once;
    static OcrPluginMakeEngine make = nullptr;
    std::call_once(once, [] { make = load_plugin(); });
    if (!make) return nullptr;
    std::shared_ptr<OcrEngine> engine;
    make(&options, &engine);
    return engine;
}

}  // namespace pv::ai
