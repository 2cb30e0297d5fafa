// import_patterns at the size of a large export: a valid export of 6,000 patterns (about 10 MB)
// and a 10 MB text that is no pattern list ([1,1,...]). The list is read element by element
// (decode_list_text); the reference is the whole-text decode, which builds the value tree of the
// entire text before the first element is looked at. BM_Import is the command itself, files
// written, on a fresh store each time. BM_ReplayRead is start_replay's read of one pattern file
// (the fast reader with its refusal text) beside the whole-text decode it replaced, for a large
// pattern and for the same 10 MB [1,1,...].
//
// Figures (RelWithDebInfo, shared machine): see the README's Performance table.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/command.hpp"
#include "core/data_dir.hpp"
#include "learning/behavior_pattern.hpp"
#include "learning/fast_pattern_reader.hpp"
#include "learning/pattern_commands.hpp"

namespace {

namespace fs = std::filesystem;
using pv::learning::BehaviorPattern;

std::string big_export() {
    std::vector<BehaviorPattern> list;
    for (int i = 0; i < 6000; ++i) {
        BehaviorPattern p;
        p.id = "pattern-" + std::to_string(i);
        p.auto_name = "Morning Mail";
        p.recorded_at = "05 Mar 2025, 09:07";
        p.time_of_day = "Morning";
        for (int s = 0; s < 3; ++s) {
            pv::learning::BehaviorStep st;
            st.ts = 1000 + s;
            st.duration_ms = 4000;
            st.window_title = "Inbox - Mail - Step " + std::to_string(s);
            st.action_type = "click";
            st.click_count = 2;
            st.click_labels = {"Send", "Reply"};
            st.click_x = 10.5;
            p.steps.push_back(st);
        }
        p.variables = {"name"};
        p.confidence = 0.55f;
        p.app_sequence = {"Mail"};
        p.dominant_app = "Mail";
        p.task_type = "Email";
        p.recording_count = 2;
        p.stability_score = 0.9f;
        list.push_back(std::move(p));
    }
    return pv::learning::write_pattern_export(list);
}

const std::string& valid() {
    static const std::string text = big_export();
    return text;
}
const std::string& ones() {
    static const std::string text = [] {
        std::string t = "[1";
        while (t.size() < 10'000'000) t += ",1";
        return t + "]";
    }();
    return text;
}

void BM_ListReader(benchmark::State& state, const std::string* text) {
    for (auto _ : state) benchmark::DoNotOptimize(pv::json::decode_list_text<BehaviorPattern>(*text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}
void BM_WholeTextReference(benchmark::State& state, const std::string* text) {
    for (auto _ : state) benchmark::DoNotOptimize(pv::json::decode_text<std::vector<BehaviorPattern>>(*text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// One pattern of 20,000 steps (about 6 MB pretty-printed).
const std::string& long_pattern() {
    static const std::string text = [] {
        BehaviorPattern p;
        p.id = "long";
        for (int s = 0; s < 20000; ++s) {
            pv::learning::BehaviorStep st;
            st.ts = 1000 + s;
            st.window_title = "Inbox - Mail - Step " + std::to_string(s);
            st.action_type = "click";
            st.click_labels = {"Send", "Reply"};
            st.click_x = 10.5;
            p.steps.push_back(st);
        }
        return pv::learning::write_behavior_pattern(p);
    }();
    return text;
}

void BM_ReplayRead(benchmark::State& state, const std::string* text) {
    for (auto _ : state) benchmark::DoNotOptimize(pv::learning::read_pattern_checked(*text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}
void BM_ReplayWholeTextReference(benchmark::State& state, const std::string* text) {
    for (auto _ : state) benchmark::DoNotOptimize(pv::learning::parse_behavior_pattern(*text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void BM_Import(benchmark::State& state) {
    char tmpl[] = "/tmp/pv-import-bench-XXXXXX";
    fs::path home = mkdtemp(tmpl);
    pv::core::AppState app;
    pv::Runtime runtime;
    pv::core::Desktop desktop;
    desktop.data = pv::core::DataDir::under(home);
    pv::core::CallEnv env{app, desktop, runtime, nullptr};
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(home / "Parvolin");
        state.ResumeTiming();
        auto r = pv::learning::import_patterns(env, valid());
        if (!r || *r != "6000") state.SkipWithError("import failed");
    }
    fs::remove_all(home);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ListReader, valid_6000, &valid())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeTextReference, valid_6000, &valid())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListReader, not_a_list_10mb, &ones())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeTextReference, not_a_list_10mb, &ones())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplayRead, pattern_20000_steps, &long_pattern())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplayWholeTextReference, pattern_20000_steps, &long_pattern())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplayRead, not_a_pattern_10mb, &ones())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplayWholeTextReference, not_a_pattern_10mb, &ones())->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
