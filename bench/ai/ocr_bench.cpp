// Text recognition per frame on 1920x1080 screenshots of our own windows (an editor, a settings
// dialog, a browser-like page) drawn under a private Xvfb, and on the 1280x720 stored frames
// made of them, beside the `tesseract` command on the same pictures: the best round's time per
// frame and the share of the drawn words each finds. Last, a two-minute recording's 30 frames
// labelled on one core. The fixtures are
// written to the folder given (default ./ocr_fixtures) as PNM files with the drawn texts.
//
//   build/bench/ai/ocr_bench [fixture folder] [rounds]
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ai/screen_text.hpp"
#include "bench_common.hpp"
#include "ai/tesseract/tesseract_engine.hpp"
#include "common/files.hpp"
#include "learning/frame_work.hpp"
#include "desktop/processes.hpp"
#include "desktop/text_scene.hpp"
#include "platform/linux/screen_capture_x11.hpp"
#include "recording/frame_image.hpp"
#include "recording/session_files.hpp"

namespace fs = std::filesystem;
using pv::test::words_matched;
using pv::test::words_of;

namespace {

struct Fixture {
    std::string scene;
    fs::path pnm;
    pv::platform::RgbaImage picture;
    std::vector<std::string> known;
};



double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The command on one file; its words, or none when it failed.
bool run_command(const fs::path& pnm, const fs::path& out_base, bool one_thread, std::vector<std::string>& words) {
    pid_t pid = fork();
    if (pid == 0) {
        if (one_thread) setenv("OMP_THREAD_LIMIT", "1", 1);
        else unsetenv("OMP_THREAD_LIMIT");
        freopen("/dev/null", "w", stderr);
        execlp("tesseract", "tesseract", pnm.c_str(), out_base.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::ifstream in(out_base.string() + ".txt");
    std::string line;
    words.clear();
    while (std::getline(in, line))
        for (auto& w : words_of(line)) words.push_back(w);
    return true;
}

struct Figure {
    double wall = 0, cpu = 0;
    std::size_t found = 0, known = 0;
    std::vector<std::string> words;  // of the last round
};

// The known words not found, for a look at what each reader misses.
std::string missing(const std::vector<std::string>& known, const std::vector<std::string>& found) {
    std::string out;
    for (const auto& k : known)
        if (words_matched({k}, found) == 0) out += " " + k;
    return out;
}

void print(const char* who, const std::string& scene, const Figure& f, int rounds) {
    std::printf("%-30s %-9s %8.3f s wall %8.3f s cpu   words %3zu/%3zu (%.1f %%)\n", who, scene.c_str(),
                f.wall / rounds, f.cpu / rounds, f.found, f.known, 100.0 * f.found / std::max<std::size_t>(1, f.known));
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = argc > 1 ? argv[1] : "ocr_fixtures";
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    fs::create_directories(dir);
    auto server = pv::bench::start_display();
    if (!server) return 1;
    pv::platform::linux_impl::X11ScreenCapture capture(false);

    std::vector<Fixture> fixtures;
    for (std::string scene : {"editor", "settings", "browser"}) {
        pv::test::TextScene window(PV_TEXT_WINDOW, scene, server->display());
        if (!window.ready()) {
            std::fprintf(stderr, "the %s window did not come up\n", scene.c_str());
            return 1;
        }
        auto screens = capture.screens();
        if (!screens || screens->empty()) return 1;
        auto grab = capture.grab(screens->front());
        if (!grab) return 1;
        Fixture f{scene, dir / (scene + ".pnm"), std::move(*grab), {}};
        std::ofstream words(dir / (scene + ".words.txt"));
        for (const auto& t : window.texts()) {
            words << t.text << "\n";
            for (auto& w : words_of(t.text)) f.known.push_back(w);
        }
        pv::bench::write_pnm(f.pnm, f.picture);
        fixtures.push_back(std::move(f));
    }

    double t0 = now_s();
    auto engine = pv::ai::make_tesseract_engine();
    std::printf("engine built in %.3f s\n", now_s() - t0);
    pv::ai::TesseractOptions as_is;
    as_is.enlarge_below_width = 0;
    auto engine_as_is = pv::ai::make_tesseract_engine(as_is);
    pv::ai::TesseractOptions grey;
    grey.keep_colour = false;
    auto engine_grey = pv::ai::make_tesseract_engine(grey);
    pv::ai::TesseractOptions twice;
    twice.enlarge_by = 2.0f;

    auto engine_twice = pv::ai::make_tesseract_engine(twice);
    pv::ai::TesseractOptions blocks;
    blocks.layout = pv::ai::TesseractOptions::Layout::Blocks;
    auto engine_blocks = pv::ai::make_tesseract_engine(blocks);
    if (!engine || !engine_as_is || !engine_grey || !engine_twice || !engine_blocks) return 1;

    // Each reader gives the words it found on a picture (or false), timed by the caller.
    struct Reader {
        std::string name;
        bool frame;  // reads the 1280x720 stored frame instead of the screenshot
        bool child;  // its time is a child process's
        std::function<bool(const Fixture&, std::vector<std::string>&)> read;
    };
    auto engine_reader = [](pv::ai::OcrEngine& e) {
        return [&e](const Fixture& f, std::vector<std::string>& words) {
            auto lines = e.recognize(f.picture);
            if (!lines) return false;
            for (const auto& l : *lines)
                for (auto& w : words_of(l.text)) words.push_back(w);
            return true;
        };
    };
    auto command_reader = [&](bool single) {
        return [&dir, single](const Fixture& f, std::vector<std::string>& words) {
            return run_command(f.pnm, dir / (f.scene + ".out"), single, words);
        };
    };
    std::vector<Reader> readers;
    if (!std::getenv("PV_BENCH_SKIP_DEFAULT_COMMAND"))
        readers.push_back({"tesseract command", false, true, command_reader(false)});
    readers.push_back({"tesseract command, 1 thread", false, true, command_reader(true)});
    readers.push_back({"ours", false, false, engine_reader(*engine)});
    readers.push_back({"ours, grey", false, false, engine_reader(*engine_grey)});
    readers.push_back({"ours, block layout", false, false, engine_reader(*engine_blocks)});
    readers.push_back({"frame: tesseract command", true, true, command_reader(true)});
    readers.push_back({"frame: ours (enlarged x1.5)", true, false, engine_reader(*engine)});
    readers.push_back({"frame: ours, grey x1.5", true, false, engine_reader(*engine_grey)});
    readers.push_back({"frame: ours, enlarged x2", true, false, engine_reader(*engine_twice)});
    readers.push_back({"frame: ours, as it is", true, false, engine_reader(*engine_as_is)});
    readers.push_back({"frame: ours, block layout", true, false, engine_reader(*engine_blocks)});

    // The stored-frame form of each screenshot: resized, JPEG and back, as post-processing reads it.
    std::vector<Fixture> frames;
    std::vector<std::string> frame_jpegs;
    for (const Fixture& f : fixtures) {
        auto jpeg = pv::recording::make_frame_jpeg(f.picture);
        if (jpeg) frame_jpegs.push_back(*jpeg);
        auto decoded = jpeg ? pv::recording::decode_jpeg_rgba(*jpeg) : pv::Result<pv::platform::RgbaImage>(pv::make_error(jpeg.error()));
        if (!decoded) return 1;
        Fixture fr{f.scene, dir / (f.scene + ".frame.pnm"), std::move(*decoded), f.known};
        pv::bench::write_pnm(fr.pnm, fr.picture);
        frames.push_back(std::move(fr));
    }

    // Rounds interleave the readers, so a change in the machine's load meets all of them; each
    // figure is a reader's best round (the shared machine only ever adds time).
    std::vector<Figure> totals(readers.size());
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        (void)engine->recognize(fixtures[i].picture);  // warm caches once
        std::vector<Figure> figs(readers.size());
        for (auto& fig : figs) fig.wall = fig.cpu = 1e300;
        for (int r = 0; r < rounds; ++r) {
            // Each round starts with another reader, so none always follows a forked command.
            for (std::size_t j = 0; j < readers.size(); ++j) {
                const std::size_t k = (j + static_cast<std::size_t>(r)) % readers.size();
                const Reader& reader = readers[k];
                const Fixture& f = reader.frame ? frames[i] : fixtures[i];
                std::vector<std::string> words;
                int who = reader.child ? RUSAGE_CHILDREN : RUSAGE_SELF;
                double w0 = now_s(), c0 = pv::bench::cpu_seconds(who);
                if (!reader.read(f, words)) {
                    std::fprintf(stderr, "%s failed\n", reader.name.c_str());
                    return 1;
                }
                figs[k].wall = std::min(figs[k].wall, now_s() - w0);
                figs[k].cpu = std::min(figs[k].cpu, pv::bench::cpu_seconds(who) - c0);
                figs[k].found = words_matched(f.known, words);
                figs[k].known = f.known.size();
                figs[k].words = std::move(words);
            }
        }
        for (std::size_t k = 0; k < readers.size(); ++k) {
            const Figure& fig = figs[k];
            print(readers[k].name.c_str(), fixtures[i].scene, fig, 1);
            if (std::getenv("PV_BENCH_MISSING")) std::printf("    missed:%s\n", missing(fixtures[i].known, fig.words).c_str());
            totals[k].wall += fig.wall;
            totals[k].cpu += fig.cpu;
            totals[k].found += fig.found;
            totals[k].known += fig.known;
        }
    }
    int n = static_cast<int>(fixtures.size());
    for (std::size_t k = 0; k < readers.size(); ++k) print(readers[k].name.c_str(), "all", totals[k], n);
    auto total_of = [&](const std::string& name) {
        for (std::size_t k = 0; k < readers.size(); ++k)
            if (readers[k].name == name) return totals[k].wall;
        return 1e300;
    };
    double best_cmd = std::min(total_of("tesseract command"), total_of("tesseract command, 1 thread"));
    std::printf("screenshots: ours / the faster command form by wall time: %.2f\n", total_of("ours") / best_cmd);
    std::printf("frames: ours / the command by wall time: %.2f\n",
                total_of("frame: ours (enlarged x1.5)") / total_of("frame: tesseract command"));

    // A two-minute recording: 30 frames (the stored frames in turn), each with a click to
    // label, post-processed on one core with a freshly built engine.
    cpu_set_t one_core;
    CPU_ZERO(&one_core);
    CPU_SET(sched_getcpu(), &one_core);
    sched_setaffinity(0, sizeof one_core, &one_core);
    fs::path session = dir / "session";
    fs::remove_all(session);
    fs::create_directories(session);
    std::string log;
    for (int k = 0; k < 30; ++k) {
        pv::write_file_atomic(session / pv::recording::frame_file_name(k + 1), frame_jpegs[k % frame_jpegs.size()]);
        log += "{\"type\":\"Click\",\"x\":150.0,\"y\":150.0,\"button\":\"left\",\"ts\":" + std::to_string(4000 * k + 100) +
               ",\"label\":null}\n";
    }
    log += "{\"type\":\"Key\",\"key\":\"a\",\"ts\":120000}\n";
    pv::write_file_atomic(session / pv::recording::kEventsFileName, log);
    pv::recording::write_capture_geometry(session, {0, 0, 1920, 1080});
    pv::ai::OcrEngineCell cell;
    pv::learning::FrameWorkPorts ports;
    ports.engine = [&cell] { return cell.get(); };
    double s0 = now_s(), sc0 = pv::bench::cpu_seconds(RUSAGE_SELF);
    pv::learning::label_and_describe_frames(pv::core::DataDir::under(dir), session, ports);
    std::printf("30-frame session labelled on one core: %.1f s wall, %.1f s cpu (the page waits 60 s)\n",
                now_s() - s0, pv::bench::cpu_seconds(RUSAGE_SELF) - sc0);
}
