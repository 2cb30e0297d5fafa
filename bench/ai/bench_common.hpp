#pragma once
// What the recognition benchmarks share: their private display, CPU time, PNM files for the
// tesseract command.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "desktop/processes.hpp"
#include "platform/screen_capture.hpp"

namespace pv::bench {

// Xvfb 1920x1080, named in DISPLAY for the screen capture; null (said on stderr) when it cannot start.
inline std::unique_ptr<test::PrivateXServer> start_display() {
    auto server = std::make_unique<test::PrivateXServer>(1920, 1080, false);
    if (server->display().empty()) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return nullptr;
    }
    setenv("DISPLAY", server->display().c_str(), 1);
    return server;
}

inline double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline bool write_pnm(const std::filesystem::path& path, const platform::RgbaImage& img) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << img.width << " " << img.height << "\n255\n";
    for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4) out.write(reinterpret_cast<const char*>(&img.pixels[i]), 3);
    return static_cast<bool>(out);
}

}  // namespace pv::bench
