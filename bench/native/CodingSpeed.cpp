// JPEG coding natively (Debian's libjpeg-turbo, the same calls as the library's), one thread:
// the rows of scripts/bench.sh speed without Wine. NAME median_ms=T.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../BenchScene.h"
#include "JpegFile.h"
#include "core/Geometry.h"
#include "core/Jpeg.h"

using namespace zrv::imaging;
using zrv::bench::medianMs;
using zrv::bench::scene;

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
