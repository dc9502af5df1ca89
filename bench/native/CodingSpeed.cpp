// JPEG coding natively (Debian's libjpeg-turbo, the same calls as the library's), one thread:
// the rows of scripts/bench.sh speed without Wine. NAME median_ms=T.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "JpegFile.h"
#include "core/Geometry.h"
#include "core/Jpeg.h"

using namespace zrv::imaging;

namespace {

double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// As the Wine bench: the portrait scaled so its face fills most of the frame's height, centred.
Picture scene(const Picture& portrait, int w, int h) {
    const double f = 0.9 * h / portrait.height();
    Similarity t;
    t.a = 1 / f;
    t.tx = (portrait.width() - w / f) / 2;
    t.ty = (portrait.height() - h / f) / 2;
    return warp(portrait, t, w, h, Fill{180, 180, 180});
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 2) {
            std::fprintf(stderr, "usage: %s PORTRAIT.jpg\n", argv[0]);
            return 2;
        }
        const Picture portrait = zrv::bench::readPictureFile(argv[1]);
        struct Frame {
            const char* name;
            int w, h, runs;
        };
        for (const Frame& f : {Frame{"960x640", 960, 640, 31}, Frame{"5184x3456", 5184, 3456, 7}}) {
            const Picture original = scene(portrait, f.w, f.h);
            const std::vector<std::uint8_t> jpeg = jpeg::encode(original, 90);
            Picture decoded;
            std::printf("native_jpeg_decode_%s median_ms=%.1f\n", f.name,
                        medianMs(f.runs, [&] { decoded = jpeg::decode(jpeg.data(), jpeg.size()); }));
            std::printf("native_jpeg_decode_reusing_%s median_ms=%.1f\n", f.name, medianMs(f.runs, [&] {
                            Picture spare = std::move(decoded);
                            decoded = jpeg::decode(jpeg.data(), jpeg.size(), {}, &spare);
                        }));
            for (int q : {90, 100}) {
                std::vector<std::uint8_t> out;
                const double ms = medianMs(f.runs, [&] { out = jpeg::encode(original, q); });
                std::printf("native_jpeg_encode_%s_q%d median_ms=%.1f bytes=%zu\n", f.name, q, ms, out.size());
            }
            std::fflush(stdout);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "speed: %s\n", e.what());
        return 1;
    }
}
