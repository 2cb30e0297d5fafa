// Reads and writes a 10 MB file of behaviour-pattern-like records with the record codec, beside
// nlohmann's own DOM parse and dump of the same file, and prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/json_record.hpp"

namespace {

// One recorded step as the record codec sees it; the optional members let the sample hold steps
// with and without a URL or click point.
struct Step {
    std::uint64_t ts = 0;
    std::uint64_t duration_ms = 0;
    std::string window_title;
    std::optional<std::string> url;
    std::string action_type;
    std::string typed_text;
    std::uint32_t click_count = 0, middle_click_count = 0, right_click_count = 0, scroll_count = 0;
    std::vector<std::string> click_labels;
    std::optional<double> click_x, click_y;
};
// One pattern: its scalar fields plus the nested steps, so decoding exercises lists of records
// inside records.
struct Pattern {
    std::string id, task_hint, auto_name, recorded_at, time_of_day;
    std::vector<Step> steps;
    std::vector<std::string> variables;
    std::uint64_t total_duration_ms = 0;
    float confidence = 0;
    std::vector<std::string> app_sequence;
    std::string dominant_app, task_type;
    std::uint32_t recording_count = 0;
    float stability_score = 0;
};

}  // namespace

// Maps each JSON key to a Step member for the record codec; a key or member left out of the tuple
// is not covered by this benchmark.
template <>
struct pv::json::Record<Step> {
    static constexpr const char* name = "Step";
    static auto fields() {
        return std::tuple{field("ts", &Step::ts), field("duration_ms", &Step::duration_ms),
                          field("window_title", &Step::window_title), field("url", &Step::url),
                          field("action_type", &Step::action_type), field("typed_text", &Step::typed_text),
                          field("click_count", &Step::click_count),
                          field("middle_click_count", &Step::middle_click_count),
                          field("right_click_count", &Step::right_click_count),
                          field("scroll_count", &Step::scroll_count), field("click_labels", &Step::click_labels),
                          field("click_x", &Step::click_x), field("click_y", &Step::click_y)};
    }
};
template <>
struct pv::json::Record<Pattern> {
    static constexpr const char* name = "Pattern";
    static auto fields() {
        return std::tuple{field("id", &Pattern::id), field("task_hint", &Pattern::task_hint),
                          field("auto_name", &Pattern::auto_name), field("recorded_at", &Pattern::recorded_at),
                          field("time_of_day", &Pattern::time_of_day), field("steps", &Pattern::steps),
                          field("variables", &Pattern::variables),
                          field("total_duration_ms", &Pattern::total_duration_ms),
                          field("confidence", &Pattern::confidence), field("app_sequence", &Pattern::app_sequence),
                          field("dominant_app", &Pattern::dominant_app), field("task_type", &Pattern::task_type),
                          field("recording_count", &Pattern::recording_count),
                          field("stability_score", &Pattern::stability_score)};
    }
};

namespace {

// Builds the sample text once, on first call, in a function-local static; both benchmarks and main
// share the same string.
const std::string& sample_file() {
    static const std::string text = [] {
        std::vector<Pattern> all;
        std::size_t bytes = 0;
        // Counted as the pretty form each pattern takes in the list, so the file is 10 MB.
        for (int p = 0; bytes < 10'000'000; ++p) {
            // The counter appended to the id keeps every pattern's id distinct while all other
            // fields repeat.
            Pattern pat{"2024120512000" + std::to_string(p), "weekly report", "Report in Editor",
                        "05 Dec 2024, 12:00", "morning", {}, {"date"}, 123456, 0.55f,
                        {"Editor", "Web Browser"}, "Editor", "document_editing", 1, 0.9f};
            for (int s = 0; s < 40; ++s) {
                // The URL is present only when s % 3 == 0 (s = 0, 3, ..., 39), so 14 of the 40
                // steps carry it and the rest exercise the empty optional; click_x differs per
                // step.
                Step st{1733400000000ull + s, 1500, "Quarterly numbers - Editor",
                        s % 3 ? std::nullopt : std::optional<std::string>("https://example.test/a"),
                        "type", "hello world", 2, 0, 1, 3, {"Save", "File"}, 640.5 + s, 360.0};
                pat.steps.push_back(st);
            }
            // The loop stops after the first pattern that brings the sum to at least 10,000,000
            // bytes, so the counted size never falls short of 10 MB.
            bytes += pv::json::encode_pretty(pat).size();
            all.push_back(std::move(pat));
        }
        return pv::json::encode_pretty(all);
    }();
    return text;
}

// Each iteration is a full round trip: decode the whole list of patterns, then encode it pretty
// again.
void BM_RecordCodec(benchmark::State& state) {
    const std::string& text = sample_file();
    for (auto _ : state) {
        auto decoded = pv::json::decode_text<std::vector<Pattern>>(text);
        if (!decoded) state.SkipWithError(decoded.error().c_str());
        std::string out = pv::json::encode_pretty(*decoded);
        benchmark::DoNotOptimize(out);
    }
    // Throughput counts input bytes only, though each iteration both reads and writes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// dump(2) writes with a two-space indent, to set a pretty output of its own beside the codec's.
void BM_NlohmannDom(benchmark::State& state) {
    const std::string& text = sample_file();
    for (auto _ : state) {
        auto dom = nlohmann::json::parse(text);
        std::string out = dom.dump(2);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// MinTime(2.0) runs each benchmark for at least two seconds and also adds "/min_time:2.000" to its
// reported name.
BENCHMARK(BM_RecordCodec)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NlohmannDom)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Records each run's adjusted real time by benchmark name, in the milliseconds set above, while
// still printing the usual console table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> real_ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) real_ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

// Initialize goes first so it can strip the benchmark library's own flags from argv.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    {
        auto decoded = pv::json::decode_text<std::vector<Pattern>>(sample_file());
        // The written size is 0 when decoding fails, which shows up as 0.0 MB in the line below.
        std::size_t written = decoded ? pv::json::encode_pretty(*decoded).size() : 0;
        std::printf("file read: %.1f MB, written back: %.1f MB (MB = 10^6 bytes)\n", sample_file().size() / 1e6,
                    written / 1e6);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The lookup keys carry the min_time suffix; a benchmark filtered out by a flag leaves no
    // entry, operator[] yields 0, and the ratio line below is skipped.
    double codec = reporter.real_ms["BM_RecordCodec/min_time:2.000"];
    double dom = reporter.real_ms["BM_NlohmannDom/min_time:2.000"];
    if (codec > 0 && dom > 0)
        std::printf("record codec %.1f ms, nlohmann DOM %.1f ms, ratio %.2f (goal <= 1.0)\n", codec, dom, codec / dom);
    benchmark::Shutdown();
    return 0;
}
