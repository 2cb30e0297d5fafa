// The learning side at scale: stop_session on a log of 100,000 events, and get_task_groups,
// match_pattern and build_brain over 1,000 and 10,000 stored patterns. Prints each figure and
// the growth from 1,000 to 10,000 patterns (linear growth is at most 12x).
//
// The two store sizes run in turn within each round (the growth figure is the median of the
// rounds' own ratios), so a change of load between runs does not move it.
//
// Patterns here are 25 browser-like steps, about 13 KB each (130 MB of pattern files at 10,000).
// Every command parses the whole store anew. BM_ReadPatternFile is the reader alone on one file
// in memory; BM_LoadPatterns is listing, reading and parsing the store.
//
// Figures (RelWithDebInfo, one core of a shared VM with other builds running, so +-20%),
// before -> after the reader's own scanner:
//                          1,000 patterns    10,000 patterns    growth
//   reader, one file       143 us -> 10-16 us per file (85 -> 750-1200 MB/s)
//   load_patterns          142 ms -> 40 ms   1650 ms -> 420 ms   x11.6 -> x10.5
//   get_task_groups        130 ms -> 45 ms   1220 ms -> 515 ms   x9.4  -> x11.4
//   match_pattern          109 ms -> 41 ms   1095 ms -> 480 ms   x10.0 -> x11.5-12.0
//   build_brain            126 ms -> 57 ms   1356 ms -> 560 ms   x10.7 -> x9.6-10.0
//   stop_session, 100,000 events: 250-370 ms both before and after (the reader plays no part)
// Before, nlohmann's SAX scanner fed the records; now the reader scans itself (texts decoded
// straight into the members, keys guessed in written order, plain integers read inline, steps
// in one exact allocation). What is left at 10,000 is mostly outside the parse (120-160 ms):
// opening and reading 10,000 files (about 150 ms), first touch of the 110 MB the patterns take,
// freeing them, and each command's own work. That memory part is why growth now sits near 11x.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "core/app_state.hpp"
#include "core/command.hpp"
#include "core/data_dir.hpp"
#include "core/desktop.hpp"
#include "learning/behavior_pattern.hpp"
#include "learning/brain.hpp"
#include "learning/crells.hpp"
#include "learning/fast_pattern_reader.hpp"
#include "learning/matching.hpp"
#include "learning/pattern_store.hpp"
#include "learning/stop_session.hpp"
#include "learning/task_groups.hpp"

namespace fs = std::filesystem;
using namespace pv;
using namespace pv::learning;

namespace {

const char* kApps[] = {"Google Chrome", "Visual Studio Code", "Slack", "Microsoft Excel", "Figma", "Notion",
                       "Terminal", "Spotify", "Finder", "Zoom"};
const char* kTypes[] = {"Research", "Coding", "Communication", "Data Analysis", "Design", "Writing",
                        "Coding", "Media", "File Management", "Communication"};

fs::path make_home(const char* tag) {
    fs::path home = fs::temp_directory_path() / (std::string("pv-learning-bench-") + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    return home;
}

core::Desktop& desktop() {
    static core::Desktop d;
    return d;
}

void use_home(const fs::path& home) {
    desktop().data = core::DataDir::under(home);
}

// A pattern of browser-like steps: long titles with addresses, a few labels, typed text now
// and then. About 25 steps, 12 KB pretty.
BehaviorPattern realistic_pattern(std::size_t i) {
    BehaviorPattern p;
    char id[32];
    std::snprintf(id, sizeof id, "2025%013zu", i);
    p.id = id;
    std::size_t app = i % 10;
    p.auto_name = std::string("Morning ") + kTypes[app] + " Session";
    p.recorded_at = "05 Mar 2025, 09:07";
    p.time_of_day = "Morning";
    for (std::size_t s = 0; s < 25; ++s) {
        BehaviorStep st;
        st.ts = 1741165627000 + s * 4000;
        st.duration_ms = 4000;
        std::size_t a = (app + s % 3) % 10;
        st.window_title = "Quarterly report " + std::to_string(i) + " draft " + std::to_string(s) +
                          " - Shared folder - " + kApps[a];
        st.url = "https://example.test/workspace/" + std::to_string(i) + "/document/" + std::to_string(s) +
                 "?view=edit&tab=overview";
        st.action_type = s % 4 == 0 ? "type" : s % 4 == 1 ? "click" : s % 4 == 2 ? "scroll" : "read";
        if (s % 4 == 0) st.typed_text = "search term " + std::to_string(i % 97);
        if (s % 4 == 1) {
            st.click_count = 1;
            st.click_labels = {"Label " + std::to_string((i * 7 + s) % 5000), "Save", "Cancel"};
            st.click_x = 640.5;
            st.click_y = 360.0;
        }
        if (s % 4 == 2) st.scroll_count = 3;
        p.steps.push_back(std::move(st));
    }
    p.total_duration_ms = 100000;
    p.confidence = 0.5f + 0.05f * static_cast<float>(i % 10);
    p.app_sequence = {kApps[app], kApps[(app + 1) % 10], kApps[(app + 2) % 10]};
    p.dominant_app = kApps[app];
    p.task_type = kTypes[app];
    p.recording_count = 1 + static_cast<std::uint32_t>(i % 12);
    p.stability_score = 0.8f;
    return p;
}

struct Store {
    fs::path home;
};

const Store& store_of(std::size_t n) {
    static std::map<std::size_t, Store> stores;
    auto found = stores.find(n);
    if (found != stores.end()) return found->second;
    Store s{make_home(("store" + std::to_string(n)).c_str())};
    use_home(s.home);
    fs::path dir = desktop().data.root() / "patterns";
    fs::create_directories(dir);
    std::vector<Crell> crells;
    for (std::size_t i = 0; i < n; ++i) {
        BehaviorPattern p = realistic_pattern(i);
        (void)write_file_atomic(dir / (p.id + ".json"), write_behavior_pattern(p));
        crells.push_back(Crell{std::to_string(i), i % 3 == 0 ? p.auto_name : "Recording " + std::to_string(i),
                               "05 Mar 2025, 09:07", 40, "/none/" + std::to_string(i)});
    }
    write_crells(desktop().data, crells);
    // The writes reach the disk before any round runs, so no round pays for their writeback.
    ::sync();
    return stores.emplace(n, std::move(s)).first->second;
}

core::AppState& app_state() {
    static core::AppState state;
    return state;
}
Runtime& runtime() {
    static Runtime r;
    return r;
}

// One store command, run on the 1,000 and the 10,000 store in turn, round after round, so both
// sizes see the same load and the growth is the median of each round's own ratio.
struct StoreCommand {
    std::function<void()> before;  // not timed
    std::function<void()> run;
};

double timed_ms_on(const fs::path& home, const StoreCommand& command) {
    use_home(home);
    if (command.before) command.before();
    auto start = std::chrono::steady_clock::now();
    command.run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

void measure_growth(benchmark::State& state, const StoreCommand& command) {
    const fs::path small = store_of(1000).home;
    const fs::path big = store_of(10000).home;
    std::vector<double> small_ms, big_ms, growth;
    for (auto _ : state) {
        small_ms.push_back(timed_ms_on(small, command));
        big_ms.push_back(timed_ms_on(big, command));
        growth.push_back(big_ms.back() / small_ms.back());
    }
    state.counters["ms_1000"] = median_of(small_ms);
    state.counters["ms_10000"] = median_of(big_ms);
    state.counters["growth"] = median_of(growth);
}

void BM_GetTaskGroups(benchmark::State& state) {
    core::CallEnv env{app_state(), desktop(), runtime(), nullptr};
    measure_growth(state, {{}, [&] { benchmark::DoNotOptimize(get_task_groups(env)); }});
}

void BM_MatchPattern(benchmark::State& state) {
    core::CallEnv env{app_state(), desktop(), runtime(), nullptr};
    measure_growth(
        state, {{}, [&] { benchmark::DoNotOptimize(match_pattern(env, "Shared folder - Slack", "search term 5")); }});
}

void BM_BuildBrain(benchmark::State& state) {
    // every round starts from the patterns alone
    measure_growth(state,
                   {[] { fs::remove(brain_path(desktop().data)); },
                    [] { benchmark::DoNotOptimize(rebuild_brain(desktop().data, *desktop().platform.wall_clock)); }});
}

void BM_StopSession(benchmark::State& state) {
    fs::path home = make_home("stop");
    use_home(home);
    fs::path dir = desktop().data.sessions_dir() / "20250305_090000";
    fs::create_directories(dir);
    std::string log;
    std::uint64_t ts = 1741165627000;
    for (int i = 0; i < 100000; ++i, ts += 20) {
        std::string t = std::to_string(ts);
        switch (i % 10) {
            case 0:
                log += R"({"type":"WindowChange","title":"Inbox )" + std::to_string(i / 10 % 500) +
                       R"( - Mail - Google Chrome","url":"https://mail.example.test/inbox","ts":)" + t + "}\n";
                break;
            case 1:
            case 2:
            case 3:
            case 4:
                log += R"({"type":"Key","key":"a","ts":)" + t + "}\n";
                break;
            case 5:
                log += R"({"type":"Key","key":"Backspace","ts":)" + t + "}\n";
                break;
            case 6:
            case 7:
                log += R"({"type":"Click","x":512.0,"y":384.5,"button":"left","ts":)" + t + R"(,"label":"Send"})" "\n";
                break;
            default:
                log += R"({"type":"Scroll","delta":-1,"ts":)" + t + "}\n";
        }
    }
    (void)write_file_atomic(dir / "events.jsonl", log);
    core::AppState& s = app_state();
    StartPostprocess no_run = [](StoppedSession, Shared<core::ProcessingState>) {};
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(desktop().data.root() / "patterns");
        fs::remove(crells_path(desktop().data));
        *s.active_session.lock() = core::ActiveSession{dir, std::nullopt, 40};
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            stop_session_with(s, desktop().data, *desktop().platform.wall_clock, std::nullopt, no_run));
    }
    state.counters["events"] = 100000;
    fs::remove_all(home);
}

// The reader alone on one pattern file in memory: the bytes per second of the parse.
void BM_ReadPatternFile(benchmark::State& state) {
    std::string text = write_behavior_pattern(realistic_pattern(1234));
    for (auto _ : state) benchmark::DoNotOptimize(read_pattern_fast(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["file_bytes"] = static_cast<double>(text.size());
}

// Listing, reading and parsing the store, without what the commands do with it.
void BM_LoadPatterns(benchmark::State& state) {
    measure_growth(state, {{}, [] { benchmark::DoNotOptimize(load_patterns(desktop().data)); }});
}

BENCHMARK(BM_ReadPatternFile);
// Five rounds each: the small store's runs are short enough for one noisy round to move the
// growth figure.
constexpr int kRounds = 5;

BENCHMARK(BM_StopSession)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetTaskGroups)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(BM_MatchPattern)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(BM_BuildBrain)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(BM_LoadPatterns)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

// Keeps each growth run's counters for the summary.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, benchmark::UserCounters> counters;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) counters[r.benchmark_name()] = r.counters;
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Recorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    std::printf("\ngrowth from 1,000 to 10,000 patterns, the two run in turn (goal: at most 12x)\n");
    for (const char* name : {"BM_LoadPatterns", "BM_GetTaskGroups", "BM_MatchPattern", "BM_BuildBrain"}) {
        auto found = rec.counters.find(std::string(name) + "/iterations:" + std::to_string(kRounds));
        if (found == rec.counters.end()) continue;
        auto& c = found->second;
        std::printf("  %-18s %8.1f ms -> %8.1f ms  x%.2f (median of the rounds' own ratios)\n", name,
                    c["ms_1000"].value, c["ms_10000"].value, c["growth"].value);
    }
    std::string own_suffix = "-" + std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (std::string name = entry.path().filename().string();
            name.rfind("pv-learning-bench-", 0) == 0 && name.size() > own_suffix.size() &&
            name.compare(name.size() - own_suffix.size(), own_suffix.size(), own_suffix) == 0) {
            std::error_code ec;
            std::filesystem::remove_all(entry.path(), ec);
        }
    benchmark::Shutdown();
    return 0;
}
