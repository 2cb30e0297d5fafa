// The one symbol the text-recognition plugin exports; everything else in it stays hidden, so
// its copies of our helpers never stand in for the program's own.
#include "ai/tesseract/plugin_entry.hpp"

#include "ai/tesseract/tesseract_engine.hpp"

extern "C" __attribute__((visibility("default"))) void pv_ocr_plugin_make_engine(
    const pv::ai::TesseractOptions* options, std::shared_ptr<pv::ai::OcrEngine>* engine) noexcept {
    *engine = pv::ai::make_tesseract_engine(*options);
}
