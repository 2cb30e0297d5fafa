// Text recognition per frame on 1920x1080 screenshots of our own windows (an editor, a settings
// dialog, a browser-like page) drawn under a private Xvfb, beside the `tesseract` command on the
// same pictures: time per frame and the share of the drawn words each finds. The fixtures are
// written to the folder given (default ./ocr_fixtures) as PNM files with the drawn texts.
//
//   tests/ai/ocr_bench [fixture folder] [rounds]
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

#include "ai/tesseract/tesseract_engine.hpp"
#include "desktop/processes.hpp"
#include "desktop/text_scene.hpp"
#include "platform/linux/screen_capture_x11.hpp"
#include "recording/frame_image.hpp"

namespace fs = std::filesystem;
using pv::test::words_matched;
using pv::test::words_of;

namespace {

// One scene as a reader sees it: the name, the PNM copy written for the tesseract command, the
// picture itself, and the drawn words that score every reading.
struct Fixture {
    std::string scene;
    fs::path pnm;
    pv::platform::RgbaImage picture;
    std::vector<std::string> known;
};

// Writes binary P6 by keeping the first three bytes of each four-byte RGBA pixel. The alpha byte
// is dropped. For 1920x1080 that is 6,220,800 bytes after the header.
bool write_pnm(const fs::path& path, const pv::platform::RgbaImage& img) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << img.width << " " << img.height << "\n255\n";
    for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4) out.write(reinterpret_cast<const char*>(&img.pixels[i]), 3);
    return static_cast<bool>(out);
}

// User plus system CPU time, in seconds. With RUSAGE_CHILDREN it counts only children already
// waited for, so run_command's waitpid has to finish before the second reading.
double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Only differences are used: steady_clock's epoch is arbitrary, but the clock never goes back.
double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The command on one file; its words, or none when it failed.
bool run_command(const fs::path& pnm, const fs::path& out_base, bool one_thread, std::vector<std::string>& words) {
    // The child sets OMP_THREAD_LIMIT to 1 for the single-thread form and clears it otherwise. It
    // silences stderr and replaces itself with tesseract, which writes out_base.txt. Exit code 127
    // marks a failed exec, which the parent then treats as a failure.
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
    // The words are taken from every line of the text file the command wrote, split the same way
    // as the known words.
    std::ifstream in(out_base.string() + ".txt");
    std::string line;
    words.clear();
    while (std::getline(in, line))
        for (auto& w : words_of(line)) words.push_back(w);
    return true;
}

// Wall and CPU add up over all rounds and are divided by the round count when printed. found and
// words are overwritten each round, so they describe the last round only.
struct Figure {
    double wall = 0, cpu = 0;
    std::size_t found = 0, known = 0;
    std::vector<std::string> words;  // of the last round
};

// The known words not found, for a look at what each reader misses.
std::string missing(const std::vector<std::string>& known, const std::vector<std::string>& found) {
    // Each known word is matched alone, so a word counts as missed when no found word matches it.
    std::string out;
    for (const auto& k : known)
        if (words_matched({k}, found) == 0) out += " " + k;
    return out;
}

// The max with 1 keeps the percentage finite when a scene has no known words.
void print(const char* who, const std::string& scene, const Figure& f, int rounds) {
    std::printf("%-30s %-9s %8.3f s wall %8.3f s cpu   words %3zu/%3zu (%.1f %%)\n", who, scene.c_str(),
                f.wall / rounds, f.cpu / rounds, f.found, f.known, 100.0 * f.found / std::max<std::size_t>(1, f.known));
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults: ./ocr_fixtures and 3 rounds. A non-numeric rounds argument gives atoi's 0.
    fs::path dir = argc > 1 ? argv[1] : "ocr_fixtures";
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    fs::create_directories(dir);
    // A display name that is empty means Xvfb did not start.
    pv::test::PrivateXServer server(1920, 1080, false);
    if (server.display().empty()) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    pv::platform::linux_impl::X11ScreenCapture capture(false);

    std::vector<Fixture> fixtures;
    // Each scene opens its window on the private display and grabs the first screen. Every drawn
    // text goes to scene.words.txt and is split into the known words.
    for (std::string scene : {"editor", "settings", "browser"}) {
        pv::test::TextScene window(PV_TEXT_WINDOW, scene, server.display());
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
        write_pnm(f.pnm, f.picture);
        fixtures.push_back(std::move(f));
    }

    double t0 = now_s();
    auto engine = pv::ai::make_tesseract_engine();
    std::printf("engine built in %.3f s\n", now_s() - t0);
    // Three variants of the engine: no enlarging at all, grey instead of colour, and enlarging by
    // 2 in place of the default.
    pv::ai::TesseractOptions as_is;
    as_is.enlarge_below_width = 0;
    auto engine_as_is = pv::ai::make_tesseract_engine(as_is);
    pv::ai::TesseractOptions grey;
    grey.keep_colour = false;
    auto engine_grey = pv::ai::make_tesseract_engine(grey);
    pv::ai::TesseractOptions twice;
    twice.enlarge_by = 2.0f;
    auto engine_twice = pv::ai::make_tesseract_engine(twice);
    if (!engine || !engine_as_is || !engine_grey || !engine_twice) return 1;

    // Each reader gives the words it found on a picture (or false), timed by the caller.
    struct Reader {
        std::string name;
        bool frame;  // reads the 1280x720 stored frame instead of the screenshot
        bool child;  // its time is a child process's
        std::function<bool(const Fixture&, std::vector<std::string>&)> read;
    };
    // The reader holds a reference to the engine, so the engines in main have to outlive every
    // call to read.
    auto engine_reader = [](pv::ai::OcrEngine& e) {
        return [&e](const Fixture& f, std::vector<std::string>& words) {
            auto lines = e.recognize(f.picture);
            if (!lines) return false;
            for (const auto& l : *lines)
                for (auto& w : words_of(l.text)) words.push_back(w);
            return true;
        };
    };
    // The command's text lands in dir/scene.out.txt, reused each round.
    auto command_reader = [&](bool single) {
        return [&dir, single](const Fixture& f, std::vector<std::string>& words) {
            return run_command(f.pnm, dir / (f.scene + ".out"), single, words);
        };
    };
    std::vector<Reader> readers;
    // PV_BENCH_SKIP_DEFAULT_COMMAND leaves out the multi-threaded command form. The screenshot
    // ratio then uses the single-thread form alone.
    if (!std::getenv("PV_BENCH_SKIP_DEFAULT_COMMAND"))
        readers.push_back({"tesseract command", false, true, command_reader(false)});
    readers.push_back({"tesseract command, 1 thread", false, true, command_reader(true)});
    readers.push_back({"ours", false, false, engine_reader(*engine)});
    readers.push_back({"ours, grey", false, false, engine_reader(*engine_grey)});
    readers.push_back({"frame: tesseract command", true, true, command_reader(true)});
    readers.push_back({"frame: ours (enlarged x1.5)", true, false, engine_reader(*engine)});
    readers.push_back({"frame: ours, enlarged x2", true, false, engine_reader(*engine_twice)});
    readers.push_back({"frame: ours, grey (x1.5)", true, false, engine_reader(*engine_grey)});
    readers.push_back({"frame: ours, as it is", true, false, engine_reader(*engine_as_is)});

    // The stored-frame form of each screenshot: resized, JPEG and back, as post-processing reads it.
    std::vector<Fixture> frames;
    // Each screenshot is passed through make_frame_jpeg and decoded again. The RGB result is
    // widened back to RGBA with opaque alpha, and the known words are kept. If either step fails,
    // the run ends with 1.
    for (const Fixture& f : fixtures) {
        auto jpeg = pv::recording::make_frame_jpeg(f.picture);
        auto rgb = jpeg ? pv::recording::decode_jpeg(*jpeg) : pv::Result<pv::recording::RgbImage>(pv::make_error("x"));
        if (!rgb) return 1;
        Fixture fr{f.scene, dir / (f.scene + ".frame.pnm"), {}, f.known};
        fr.picture.width = rgb->width;
        fr.picture.height = rgb->height;
        for (std::size_t i = 0; i < rgb->pixels.size(); i += 3) {
            fr.picture.pixels.insert(fr.picture.pixels.end(), rgb->pixels.begin() + i, rgb->pixels.begin() + i + 3);
            fr.picture.pixels.push_back(255);
        }
        write_pnm(fr.pnm, fr.picture);
        frames.push_back(std::move(fr));
    }

    std::vector<Figure> totals(readers.size());
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        (void)engine->recognize(fixtures[i].picture);  // warm caches once
        for (std::size_t k = 0; k < readers.size(); ++k) {
            const Reader& reader = readers[k];
            const Fixture& f = reader.frame ? frames[i] : fixtures[i];
            Figure fig;
            for (int r = 0; r < rounds; ++r) {
                std::vector<std::string> words;
                // Command readers are charged with their child's CPU time and in-process readers
                // with their own.
                int who = reader.child ? RUSAGE_CHILDREN : RUSAGE_SELF;
                double w0 = now_s(), c0 = cpu_seconds(who);
                if (!reader.read(f, words)) {
                    std::fprintf(stderr, "%s failed\n", reader.name.c_str());
                    return 1;
                }
                fig.wall += now_s() - w0;
                fig.cpu += cpu_seconds(who) - c0;
                // Scored against the fixture's known words. Only the last round's count is kept.
                fig.found = words_matched(f.known, words);
                fig.words = std::move(words);
            }
            fig.known = f.known.size();
            print(reader.name.c_str(), f.scene, fig, rounds);
            if (std::getenv("PV_BENCH_MISSING")) std::printf("    missed:%s\n", missing(f.known, fig.words).c_str());
            totals[k].wall += fig.wall;
            totals[k].cpu += fig.cpu;
            totals[k].found += fig.found;
            totals[k].known += fig.known;
        }
    }
    // Totals add up every scene, so dividing by rounds times scenes gives a per-frame mean: 3
    // rounds over 3 scenes divides by 9.
    int n = rounds * static_cast<int>(fixtures.size());
    for (std::size_t k = 0; k < readers.size(); ++k) print(readers[k].name.c_str(), "all", totals[k], n);
    // A name that is not in the list answers 1e300. When the default command is skipped, the min
    // then picks the single-thread form.
    auto total_of = [&](const std::string& name) {
        for (std::size_t k = 0; k < readers.size(); ++k)
            if (readers[k].name == name) return totals[k].wall;
        return 1e300;
    };
    // Both ratios compare summed wall time; a value below 1 means the in-process engine was
    // faster.
    double best_cmd = std::min(total_of("tesseract command"), total_of("tesseract command, 1 thread"));
    std::printf("screenshots: ours / the faster command form by wall time: %.2f\n", total_of("ours") / best_cmd);
    std::printf("frames: ours / the command by wall time: %.2f\n",
                total_of("frame: ours (enlarged x1.5)") / total_of("frame: tesseract command"));
}
