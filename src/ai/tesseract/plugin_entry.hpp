#pragma once
// The text-recognition plugin's entry: a shared object of ours that holds Tesseract, Leptonica
// and the embedded model. The program loads it on the first recognition instead of at start,
// where those libraries' loading and set-up would delay the first window.
#include <memory>

#include "ai/ocr_engine.hpp"

namespace pv::ai {

struct TesseractOptions;

inline constexpr const char* kOcrPluginFile = "libpv-ocr-tesseract.so";
inline constexpr const char* kOcrPluginEntry = "pv_ocr_plugin_make_engine";

// Same compiler and standard library on both sides: the build makes the plugin with the program.
using OcrPluginMakeEngine = void (*)(const TesseractOptions*, std::shared_ptr<OcrEngine>*) noexcept;

}  // namespace pv::ai
