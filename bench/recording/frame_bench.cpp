// Frame making on a real X display: grab, resize and encode of the first screen, each stage and
// the whole, beside ffmpeg's x11grab encoding MJPEG frames of the same screen at full speed.
// Run under a display of 1920x1080, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/recording/frame_bench
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/screen_capture_x11.hpp"
#include "recording/frame_image.hpp"
#include "recording/triangle_resize.hpp"

namespace {

using pv::platform::linux_impl::X11ScreenCapture;
namespace rec = pv::recording;

X11ScreenCapture& capture() {
    static X11ScreenCapture c(true);
    return c;
}

pv::platform::ScreenInfo first_screen(benchmark::State& state) {
    auto screens = capture().screens();
    if (!screens || screens->empty()) {
        state.SkipWithError("no screen (is DISPLAY set?)");
        return {};
    }
    return screens->front();
}

void BM_Grab(benchmark::State& state) {
    auto s = first_screen(state);
    for (auto _ : state) {
        auto img = capture().grab(s);
        benchmark::DoNotOptimize(img);
    }
    state.counters["width"] = s.width;
    state.counters["height"] = s.height;
}

// A frame's 4:2:0 colour planes in one buffer, as the frame maker lays them out.
struct FramePlanes {
    FramePlanes() = default;
    FramePlanes(const FramePlanes&) = delete;  // the pointers point into its own buffer
    FramePlanes& operator=(const FramePlanes&) = delete;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(rec::kFrameWidth * rec::kFrameHeight * 3 / 2);
    std::uint8_t* y = bytes.data();
    std::uint8_t* cb = y + rec::kFrameWidth * rec::kFrameHeight;
    std::uint8_t* cr = cb + rec::kFrameWidth * rec::kFrameHeight / 4;
};

// The frame's resampling: straight into the encoder's 4:2:0 planes.
void BM_Resize(benchmark::State& state) {
    auto s = first_screen(state);
    auto img = capture().grab(s);
    if (!img) return state.SkipWithError("grab failed");
    FramePlanes p;
    for (auto _ : state) {
        rec::triangle_resize_to_yuv420(img->pixels.data(), img->width, img->height, 4, p.y, p.cb, p.cr,
                                       rec::kFrameWidth, rec::kFrameHeight);
        benchmark::DoNotOptimize(p.bytes.data());
        benchmark::ClobberMemory();
    }
}

// The same to RGB (what the triangle filter test checks; no longer on the frame path).
void BM_ResizeRgb(benchmark::State& state) {
    auto s = first_screen(state);
    auto img = capture().grab(s);
    if (!img) return state.SkipWithError("grab failed");
    for (auto _ : state) {
        auto out = rec::resize_rgba_to_rgb(*img, rec::kFrameWidth, rec::kFrameHeight);
        benchmark::DoNotOptimize(out);
    }
}

void BM_Encode(benchmark::State& state) {
    auto s = first_screen(state);
    auto img = capture().grab(s);
    if (!img) return state.SkipWithError("grab failed");
    FramePlanes p;
    rec::triangle_resize_to_yuv420(img->pixels.data(), img->width, img->height, 4, p.y, p.cb, p.cr, rec::kFrameWidth,
                                   rec::kFrameHeight);
    for (auto _ : state) {
        auto jpeg = rec::encode_jpeg_yuv420(p.y, p.cb, p.cr, rec::kFrameWidth, rec::kFrameHeight, rec::kFrameQuality);
        benchmark::DoNotOptimize(jpeg);
    }
}

void BM_WholeFrame(benchmark::State& state) {
    auto s = first_screen(state);
    for (auto _ : state) {
        auto img = capture().grab(s);
        auto jpeg = rec::make_frame_jpeg(*img);
        benchmark::DoNotOptimize(jpeg);
    }
}

// ffmpeg grabbing the same screen and encoding MJPEG as fast as it can: the time per frame from
// the difference of two runs, so that start-up cancels out. `threads` 0 leaves ffmpeg its own
// choice (frame threads on every core); 1 is the same footing as our single-threaded frame.
struct FfmpegRun {
    double seconds = -1;
    double cpu_seconds = 0;  // user + system of ffmpeg itself
};

double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

FfmpegRun ffmpeg_run(int frames, const pv::platform::ScreenInfo& s, int threads) {
    const char* display = std::getenv("DISPLAY");
    std::string cmd = "ffmpeg -nostdin -loglevel error -f x11grab -framerate 1000 -video_size " +
                      std::to_string(s.width) + "x" + std::to_string(s.height) + " -i " + display +
                      " -frames:v " + std::to_string(frames) + " -c:v mjpeg -q:v 5" +
                      (threads > 0 ? " -threads " + std::to_string(threads) : std::string()) +
                      " -f null - 2>/dev/null";
    FfmpegRun run;
    const double cpu0 = children_cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 0) return run;
    run.seconds = std::chrono::duration<double>(t1 - t0).count();
    run.cpu_seconds = children_cpu_seconds() - cpu0;
    return run;
}

void BM_FfmpegX11grabMjpeg(benchmark::State& state) {
    auto s = first_screen(state);
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return state.SkipWithError("ffmpeg is not installed");
    const int threads = static_cast<int>(state.range(0));
    const int few = 20, many = 220;
    double cpu = 0, n = 0;
    for (auto _ : state) {
        FfmpegRun a = ffmpeg_run(few, s, threads), b = ffmpeg_run(many, s, threads);
        if (a.seconds < 0 || b.seconds < 0) return state.SkipWithError("ffmpeg failed");
        double per_frame = (b.seconds - a.seconds) / (many - few);
        state.SetIterationTime(per_frame);
        state.counters["fps"] = 1.0 / per_frame;
        cpu += (b.cpu_seconds - a.cpu_seconds) / (many - few);
        n += 1;
    }
    // ffmpeg's own processor time per frame (all its threads), beside our CPU column.
    if (n > 0) state.counters["cpu_ms"] = cpu / n * 1e3;
}

BENCHMARK(BM_Grab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegX11grabMjpeg)->ArgName("threads")->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
