// Click labels from recognition: on our painted windows (light and dark, the default UI size, a
// row of one-character keys light and dark, dark buttons at offsets 0-28 px from a 32-px grid)
// and the three recognition scenes, drawn on a private 1920x1080 Xvfb, every placed word is
// clicked in its middle and labelled the way post-processing labels it: from the crop the
// recorder keeps around the click (ours, in a few engine settings), beside the `tesseract`
// command on the whole stored 1280x720 frame with page modes 3 and 11 (its lines as labels).
// Texts without a known place and prose lines are not clicked.
// Figures: the share of clicks that get their own word, and recognition time per labelled
// click on one core (crop decode included; the command's time is per frame). Readers are
// interleaved round by round; each time is a reader's best round.
//
//   build/bench/ai/click_label_bench [work folder] [rounds]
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
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai/click_reach.hpp"
#include "ai/screen_text.hpp"
#include "bench_common.hpp"
#include "ai/tesseract/tesseract_engine.hpp"
#include "desktop/click_crops.hpp"
#include "desktop/processes.hpp"
#include "desktop/text_scene.hpp"
#include "platform/linux/screen_capture_x11.hpp"
#include "recording/frame_image.hpp"
#include "recording/recorder.hpp"

namespace fs = std::filesystem;
using pv::ai::ScreenLabel;
using pv::platform::RgbaImage;

namespace {

struct Click {
    std::string text;
    int x = 0, y = 0;
    pv::test::CropRect rect;
    std::string jpeg;  // the crop as the recorder stores it
};

struct Scene {
    std::string name;
    std::vector<Click> clicks;
    fs::path frame_pnm;  // the stored frame, for the command
};



// The command's lines on the frame, at screen points (the frame is the screen scaled to 1280x720).
bool command_labels(const fs::path& pnm, const fs::path& out_base, int psm, std::vector<ScreenLabel>& labels) {
    std::fflush(stdout);  // else the child's freopen writes our buffered lines a second time
    pid_t pid = fork();
    if (pid == 0) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        freopen("/dev/null", "w", stderr);
        freopen("/dev/null", "w", stdout);
        std::string mode = std::to_string(psm);
        execlp("tesseract", "tesseract", pnm.c_str(), out_base.c_str(), "--psm", mode.c_str(), "tsv",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::ifstream in(out_base.string() + ".tsv");
    std::string row;
    std::getline(in, row);  // header
    std::map<std::string, ScreenLabel> lines;
    std::vector<std::string> order;
    while (std::getline(in, row)) {
        std::vector<std::string> f;
        std::stringstream ss(row);
        std::string cell;
        while (std::getline(ss, cell, '\t')) f.push_back(cell);
        if (f.size() < 12 || f[0] != "5") continue;
        std::string text = f[11];
        if (text.find_first_not_of(' ') == std::string::npos) continue;
        std::string key = f[2] + "." + f[3] + "." + f[4];
        auto it = lines.find(key);
        if (it == lines.end()) {
            order.push_back(key);
            lines[key] = {text, std::stoi(f[6]) * 3 / 2, std::stoi(f[7]) * 3 / 2};
        } else {
            it->second.text += " " + text;
            it->second.x = std::min(it->second.x, std::stoi(f[6]) * 3 / 2);
            it->second.y = std::min(it->second.y, std::stoi(f[7]) * 3 / 2);
        }
    }
    labels.clear();
    for (const auto& k : order) labels.push_back(lines[k]);
    return true;
}

struct Figure {
    std::size_t own = 0, clicks = 0;
    double best_cpu = 1e300;  // seconds per click (engine) or per frame (command)
    std::string missed;
};

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = argc > 1 ? argv[1] : "click_label_bench";
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    fs::create_directories(dir);
    auto server = pv::bench::start_display();
    if (!server) return 1;
    pv::platform::linux_impl::X11ScreenCapture capture(false);

    std::vector<Scene> scenes;
    for (std::string name :
         {"painted-light", "painted-dark", "painted-keypad", "painted-dark-offsets", "editor", "settings", "browser"}) {
        pv::test::TextScene window(PV_TEXT_WINDOW, name, server->display());
        if (!window.ready()) {
            std::fprintf(stderr, "the %s window did not come up\n", name.c_str());
            return 1;
        }
        Scene scene{name, {}, dir / (name + ".frame.pnm")};
        for (const auto& t : window.texts()) {
            // Clicked in its middle, a text wider than 300 px is never its own nearest label (the
            // label's point is its left/top corner, taken within 150 px): prose lines are not controls.
            if (t.x < 0 || t.w >= 300) continue;
            Click c{t.text, pv::test::click_x(t), pv::test::click_y(t), {}, {}};
            c.rect = pv::test::click_crop_rect(c.x, c.y, 1920, 1080);
            auto grab = capture.grab({"crop", c.rect.left, c.rect.top, c.rect.width, c.rect.height});
            if (!grab) return 1;
            auto jpeg = pv::recording::encode_jpeg(pv::recording::rgba_to_rgb(*grab), 92);
            if (!jpeg) return 1;
            c.jpeg = std::move(*jpeg);
            scene.clicks.push_back(std::move(c));
        }
        auto whole = capture.grab({"root", 0, 0, 1920, 1080});
        if (!whole) return 1;
        auto frame_jpeg = pv::recording::make_frame_jpeg(*whole);
        auto frame = frame_jpeg ? pv::recording::decode_jpeg_rgba(*frame_jpeg)
                                : pv::Result<RgbaImage>(pv::make_error("no frame"));
        if (!frame || !pv::bench::write_pnm(scene.frame_pnm, *frame)) return 1;
        scenes.push_back(std::move(scene));
    }

    cpu_set_t one_core;
    CPU_ZERO(&one_core);
    CPU_SET(sched_getcpu(), &one_core);
    sched_setaffinity(0, sizeof one_core, &one_core);

    struct EngineReader {
        std::string name;
        std::shared_ptr<pv::ai::OcrEngine> engine;
        bool reread = true;  // the clicked control read again alone when it reads doubtfully
    };
    auto engine_with = [](auto change) {
        pv::ai::TesseractOptions o;
        change(o);
        return pv::ai::make_tesseract_engine(o);
    };
    using Opt = pv::ai::TesseractOptions;
    std::vector<EngineReader> engines{
        {"ours, the label rule's reach of the crop", engine_with([](Opt&) {})},
        {"ours (phrases, dark ground lightened)", engine_with([](Opt&) {})},
        {"ours, crops enlarged x1.5", engine_with([](Opt& o) { o.enlarge_from_width = 0; })},
        {"ours, block layout", engine_with([](Opt& o) { o.layout = Opt::Layout::Blocks; })},
        {"ours, dark ground as it is", engine_with([](Opt& o) { o.lighten_dark_ground = false; })},
        {"ours, whole lines", engine_with([](Opt& o) { o.phrases = false; })},
        {"ours, clicked control not read again", engine_with([](Opt&) {}), false},
    };
    for (const auto& e : engines)
        if (!e.engine) return 1;
    const int modes[] = {3, 11};
    const std::size_t readers = engines.size() + std::size(modes);
    auto reader_name = [&](std::size_t k) {
        return k < engines.size() ? engines[k].name : "command, frame, psm " + std::to_string(modes[k - engines.size()]);
    };

    // figures[reader][scene]
    std::vector<std::vector<Figure>> figures(readers, std::vector<Figure>(scenes.size()));
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t j = 0; j < readers; ++j) {
            const std::size_t k = (j + static_cast<std::size_t>(r)) % readers;
            for (std::size_t s = 0; s < scenes.size(); ++s) {
                Figure& fig = figures[k][s];
                const Scene& scene = scenes[s];
                std::size_t own = 0;
                std::string missed;
                double cpu = 0;
                if (k < engines.size()) {
                    for (const Click& c : scene.clicks) {
                        double c0 = pv::bench::cpu_seconds(RUSAGE_SELF);
                        auto crop = pv::recording::decode_jpeg_rgba(c.jpeg);
                        if (!crop) return 1;
                        std::vector<ScreenLabel> labels;
                        if (k == 0) {
                            // The rule's reach of the crop only.
                            auto near = pv::ai::recognize_near_click(*engines[k].engine, *crop, c.x - c.rect.left,
                                                                     c.y - c.rect.top);
                            if (near) labels = pv::ai::ocr_results_to_points(*near);
                            for (auto& l : labels) {
                                l.x += c.rect.left;
                                l.y += c.rect.top;
                            }
                        } else if (engines[k].reread) {
                            labels = pv::test::crop_labels(*engines[k].engine, *crop, c.rect, c.x, c.y);
                        } else if (auto read = engines[k].engine->recognize(*crop)) {
                            labels = pv::ai::ocr_results_to_points(*read, c.rect.left, c.rect.top);
                        }
                        auto got = pv::recording::nearest_label(c.x, c.y, labels);
                        cpu += pv::bench::cpu_seconds(RUSAGE_SELF) - c0;
                        // PV_BENCH_SHOW=<text>: what the first reader read around that click.
                        if (const char* show = std::getenv("PV_BENCH_SHOW"); show && k == 0 && r == 0 && c.text == show) {
                            std::printf("around '%s' at (%d, %d):\n", show, c.x, c.y);
                            for (const auto& l : labels) std::printf("  (%d, %d) '%s'\n", l.x, l.y, l.text.c_str());
                        }
                        if (got == c.text) ++own;
                        else missed += " [" + c.text + " -> " + got.value_or("none") + "]";
                    }
                    cpu /= static_cast<double>(std::max<std::size_t>(1, scene.clicks.size()));
                } else {
                    std::vector<ScreenLabel> labels;
                    double c0 = pv::bench::cpu_seconds(RUSAGE_CHILDREN);
                    if (!command_labels(scene.frame_pnm, dir / (scene.name + ".out"), modes[k - engines.size()], labels)) {
                        std::fprintf(stderr, "the tesseract command failed\n");
                        return 1;
                    }
                    cpu = pv::bench::cpu_seconds(RUSAGE_CHILDREN) - c0;
                    for (const Click& c : scene.clicks) {
                        auto got = pv::recording::nearest_label(c.x, c.y, labels);
                        if (got == c.text) ++own;
                        else missed += " [" + c.text + " -> " + got.value_or("none") + "]";
                    }
                }
                fig.own = own;
                fig.clicks = scene.clicks.size();
                fig.best_cpu = std::min(fig.best_cpu, cpu);
                fig.missed = missed;
            }
        }
    }

    std::printf("%-40s", "own-word share, cpu s per click (command: per frame)");
    for (const auto& s : scenes) std::printf(" | %-20s", s.name.c_str());
    std::printf(" | all\n");
    for (std::size_t k = 0; k < readers; ++k) {
        std::printf("%-40s", reader_name(k).c_str());
        std::size_t own = 0, clicks = 0;
        double cpu = 0;
        for (std::size_t s = 0; s < scenes.size(); ++s) {
            const Figure& f = figures[k][s];
            std::printf(" | %2zu/%2zu %5.1f%% %6.3f", f.own, f.clicks, 100.0 * f.own / std::max<std::size_t>(1, f.clicks),
                        f.best_cpu);
            own += f.own;
            clicks += f.clicks;
            cpu += f.best_cpu * (k < engines.size() ? static_cast<double>(f.clicks) : 1.0);
        }
        std::printf(" | %3zu/%3zu %5.1f%% %6.3f\n", own, clicks, 100.0 * own / std::max<std::size_t>(1, clicks),
                    k < engines.size() ? cpu / static_cast<double>(std::max<std::size_t>(1, clicks)) : cpu / scenes.size());
    }
    if (std::getenv("PV_BENCH_MISSING"))
        for (std::size_t k = 0; k < readers; ++k)
            for (std::size_t s = 0; s < scenes.size(); ++s)
                if (!figures[k][s].missed.empty())
                    std::printf("%s / %s missed:%s\n", reader_name(k).c_str(), scenes[s].name.c_str(),
                                figures[k][s].missed.c_str());

    // A two-minute recording: about 30 labelled clicks, the crops of the painted windows in turn,
    // with a freshly built engine (its build included), on one core.
    std::vector<const Click*> all;
    for (const auto& s : scenes)
        for (const auto& c : s.clicks) all.push_back(&c);
    double c0 = pv::bench::cpu_seconds(RUSAGE_SELF);
    auto t0 = std::chrono::steady_clock::now();
    auto fresh = pv::ai::make_tesseract_engine();
    std::size_t own = 0;
    for (std::size_t i = 0; i < 30 && !all.empty(); ++i) {
        const Click& c = *all[i % all.size()];
        auto crop = pv::recording::decode_jpeg_rgba(c.jpeg);
        if (!crop || !fresh) return 1;
        if (pv::recording::nearest_label(c.x, c.y, pv::test::crop_labels(*fresh, *crop, c.rect, c.x, c.y)) == c.text) ++own;
    }
    std::printf("30 labelled clicks with a fresh engine on one core: %.2f s wall, %.2f s cpu, %zu/30 own word\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                pv::bench::cpu_seconds(RUSAGE_SELF) - c0, own);
}
