#include "ai/tesseract/tesseract_engine.hpp"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ai/tesseract/embedded_model.hpp"
#include "ai/text/dark_ground.hpp"
#include "ai/text/phrases.hpp"

// From libgomp, which libtesseract runs its recogniser's inner loops on.
extern "C" void omp_set_max_active_levels(int levels);

namespace pv::ai {

namespace {

using Api = tesseract::TessBaseAPI;

std::unique_ptr<Api> new_api() {
    std::string_view model = embedded_english_model();
    // Its notes ("Estimating resolution…") and Leptonica's (a glyph's box clipped away when a
    // control's face is read alone) are not ours to print.
    setMsgSeverity(L_SEVERITY_NONE);
    auto api = std::make_unique<Api>();
    api->SetVariable("debug_file", "/dev/null");
    if (api->Init(model.data(), static_cast<int>(model.size()), "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0,
                  nullptr, nullptr, false, nullptr) != 0)
        return nullptr;
    api->SetVariable("debug_file", "/dev/null");
    return api;
}

// Tesseract's own inner threads spin at every step of the recogniser; on a busy machine that
// costs many times the work itself, so each recognition runs on its caller's thread alone.
void no_inner_threads() { omp_set_max_active_levels(0); }

struct PixDeleter {
    void operator()(Pix* p) const {
        if (p) pixDestroy(&p);
    }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The picture as Leptonica's pixels, 32-bit colour or 8-bit grey, enlarged with linear
// interpolation when asked.
PixPtr pix_of(const platform::RgbaImage& image, bool colour, float enlarge_by) {
    PixPtr pix(pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), colour ? 32 : 8));
    if (!pix) return nullptr;
    l_uint32* data = pixGetData(pix.get());
    const l_int32 wpl = pixGetWpl(pix.get());
    const std::uint8_t* src = image.pixels.data();
    for (std::uint32_t y = 0; y < image.height; ++y) {
        l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
        if (colour) {
            for (std::uint32_t x = 0; x < image.width; ++x, src += 4)
                line[x] = (l_uint32{src[0]} << 24) | (l_uint32{src[1]} << 16) | (l_uint32{src[2]} << 8) | 0xffu;
        } else {
            for (std::uint32_t x = 0; x < image.width; ++x, src += 4)
                SET_DATA_BYTE(line, x, (77u * src[0] + 150u * src[1] + 29u * src[2] + 128u) >> 8);
        }
    }
    if (enlarge_by == 1.0f) return pix;
    return PixPtr(colour ? pixScaleColorLI(pix.get(), enlarge_by, enlarge_by)
                         : pixScaleGrayLI(pix.get(), enlarge_by, enlarge_by));
}

std::optional<RecognizedWord> word_at(tesseract::ResultIterator& it, float scale) {
    const auto level = tesseract::RIL_WORD;
    std::unique_ptr<char[]> raw(it.GetUTF8Text(level));
    if (!raw) return std::nullopt;
    std::string text(raw.get());
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    int l = 0, t = 0, r = 0, b = 0;
    if (!it.BoundingBox(level, &l, &t, &r, &b)) return std::nullopt;
    RecognizedWord w;
    w.text = std::move(text);
    w.rect.left = static_cast<std::int32_t>(std::lround(l / scale));
    w.rect.top = static_cast<std::int32_t>(std::lround(t / scale));
    w.rect.width = static_cast<std::uint32_t>(std::lround(std::max(0, r - l) / scale));
    w.rect.height = static_cast<std::uint32_t>(std::lround(std::max(0, b - t) / scale));
    w.confidence = it.Confidence(level) / 100.0f;
    return w;
}

// Each line's words, split into phrases (or kept whole when phrases are off).
void read_phrases(Api& api, float scale, const TesseractOptions& options, std::vector<RecognizedText>& out,
                  float gap_ratio = kPhraseGapRatio) {
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_WORD)) return;
    std::vector<RecognizedWord> line;
    auto flush = [&] {
        if (line.empty()) return;
        auto parts = split_into_phrases(std::move(line), options.phrases ? gap_ratio : 1e9f);
        line.clear();
        for (auto& p : parts)
            if (p.confidence >= options.min_confidence) out.push_back(std::move(p));
    };
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) flush();
        if (auto w = word_at(*it, scale)) line.push_back(std::move(*w));
    } while (it->Next(tesseract::RIL_WORD));
    flush();
}

// Top to bottom; lines whose tops lie within a few pixels of a row's first line form one row,
// read left to right (the page layout's own block order would put a side bar before a menu).
void sort_reading_order(std::vector<RecognizedText>& lines) {
    constexpr std::int32_t kRowTolerance = 10;
    std::stable_sort(lines.begin(), lines.end(),
                     [](const RecognizedText& a, const RecognizedText& b) { return a.rect.top < b.rect.top; });
    for (std::size_t start = 0; start < lines.size();) {
        std::size_t end = start + 1;
        while (end < lines.size() && lines[end].rect.top - lines[start].rect.top <= kRowTolerance) ++end;
        std::stable_sort(lines.begin() + static_cast<std::ptrdiff_t>(start),
                         lines.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const RecognizedText& a, const RecognizedText& b) { return a.rect.left < b.rect.left; });
        start = end;
    }
}

class TesseractEngine final : public OcrEngine {
public:
    TesseractEngine(TesseractOptions options, std::unique_ptr<Api> first) : options_(options) {
        idle_.push_back(std::move(first));
    }
    ~TesseractEngine() override {
        for (auto& api : idle_) api->End();
    }

    Result<std::vector<RecognizedText>> recognize(const platform::RgbaImage& image) override {
        return guarded([&] { return read(image); });
    }

    Result<std::vector<RecognizedText>> recognize_label(const platform::RgbaImage& image) override {
        return guarded([&] { return read_label(image); });
    }

private:
    template <typename Read>
    static Result<std::vector<RecognizedText>> guarded(Read read) {
        try {
            return read();
        } catch (const std::exception& e) {
            return make_error(std::string("text recognition failed: ") + e.what());
        } catch (...) {
            return make_error("text recognition failed");
        }
    }

    static std::optional<std::string> refused(const platform::RgbaImage& image) {
        if (!platform::holds_its_pixels(image)) return "the picture holds fewer pixels than its size says";
        if (image.width > 32767 || image.height > 32767) return "the picture is too large to read";
        return std::nullopt;
    }

    // The picture as the recogniser takes it: dark ground lightened when asked, enlarged by `scale`.
    PixPtr prepared(const platform::RgbaImage& image, float scale) const {
        if (!options_.lighten_dark_ground) return pix_of(image, options_.keep_colour, scale);
        platform::RgbaImage copy = image;
        lighten_dark_ground(copy);
        return pix_of(copy, options_.keep_colour, scale);
    }

    // One recognition of `pix` in page mode `mode`; false when the recogniser failed.
    bool recognise(Api& api, Pix* pix, tesseract::PageSegMode mode) const {
        no_inner_threads();
        api.SetPageSegMode(mode);
        api.SetVariable("tessedit_do_invert", options_.lighten_dark_ground ? "0" : "1");
        api.SetImage(pix);
        return api.Recognize(nullptr) == 0;
    }

    Result<std::vector<RecognizedText>> read(const platform::RgbaImage& image) {
        if (auto why = refused(image)) return make_error(*why);
        if (image.width == 0 || image.height == 0) return std::vector<RecognizedText>{};
        const float scale =
            image.width < options_.enlarge_below_width && image.width >= options_.enlarge_from_width &&
                    options_.enlarge_by > 1.0f
                ? options_.enlarge_by
                : 1.0f;
        PixPtr pix = prepared(image, scale);
        if (!pix) return make_error("out of memory for the picture");

        Lease api(*this);
        if (!api) return make_error("the text recogniser could not be started");
        std::vector<RecognizedText> lines;
        const bool ok = recognise(*api, pix.get(),
                                  options_.layout == TesseractOptions::Layout::Sparse ? tesseract::PSM_SPARSE_TEXT
                                                                                      : tesseract::PSM_AUTO);
        if (ok) read_phrases(*api, scale, options_, lines);
        api->Clear();
        if (!ok) return make_error("text recognition failed");
        sort_reading_order(lines);
        return lines;
    }

    // A control's face: read as one line and as one character, at two sizes, until a reading is
    // sure; the surest reading. Faces are enlarged first: the recogniser's character models want
    // glyphs far taller than a UI font's.
    Result<std::vector<RecognizedText>> read_label(const platform::RgbaImage& image) {
        if (auto why = refused(image)) return make_error(*why);
        if (image.width == 0 || image.height == 0) return std::vector<RecognizedText>{};
        Lease api(*this);
        if (!api) return make_error("the text recogniser could not be started");
        std::optional<RecognizedText> best;
        for (float height : options_.label_heights) {
            const float scale = std::clamp(height / static_cast<float>(image.height), 1.0f, 4.0f);
            PixPtr pix = prepared(image, scale);
            if (!pix) return make_error("out of memory for the picture");
            for (auto mode : {tesseract::PSM_SINGLE_LINE, tesseract::PSM_SINGLE_CHAR}) {
                std::vector<RecognizedText> read;
                const bool ok = recognise(*api, pix.get(), mode);
                // One phrase whatever the gaps: the face is one control.
                if (ok) read_phrases(*api, scale, options_, read, 1e9f);
                api->Clear();
                if (!ok) return make_error("text recognition failed");
                for (auto& r : read)
                    if (!best || r.confidence > best->confidence) best = std::move(r);
                if (best && best->confidence >= options_.sure_label) break;
            }
            if (best && best->confidence >= options_.sure_label) break;
        }
        std::vector<RecognizedText> out;
        if (best) out.push_back(std::move(*best));
        return out;
    }

    // An instance taken from the pool for one use; a new one when all are busy.
    class Lease {
    public:
        explicit Lease(TesseractEngine& e) : engine_(e) {
            {
                std::lock_guard<std::mutex> g(engine_.mutex_);
                if (!engine_.idle_.empty()) {
                    api_ = std::move(engine_.idle_.back());
                    engine_.idle_.pop_back();
                }
            }
            if (!api_) api_ = new_api();
        }
        ~Lease() {
            if (!api_) return;
            std::lock_guard<std::mutex> g(engine_.mutex_);
            engine_.idle_.push_back(std::move(api_));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        explicit operator bool() const { return api_ != nullptr; }
        Api* operator->() { return api_.get(); }
        Api& operator*() { return *api_; }

    private:
        TesseractEngine& engine_;
        std::unique_ptr<Api> api_;
    };

    TesseractOptions options_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Api>> idle_;
};

}  // namespace

std::shared_ptr<OcrEngine> make_tesseract_engine(const TesseractOptions& options) {
    try {
        auto api = new_api();
        if (!api) return nullptr;
        return std::make_shared<TesseractEngine>(options, std::move(api));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace pv::ai
