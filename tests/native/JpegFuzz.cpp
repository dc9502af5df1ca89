// libFuzzer target for the JPEG reading path (libjpeg-turbo behind core/Jpeg): a tool, not part
// of the test suite. Build and run natively with Debian's libjpeg62-turbo-dev:
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc/imaging \
//     tests/native/JpegFuzz.cpp src/imaging/core/Jpeg.cpp src/imaging/core/Picture.cpp -ljpeg \
//     -o /tmp/jpeg_fuzz && /tmp/jpeg_fuzz -max_total_time=300 -rss_limit_mb=1024 SEED_JPEGS_DIR
// Each input is read as a still, and as a live frame (its limit, the fast options, into the
// memory of the frame before, and at half scale).
#include <cstddef>
#include <cstdint>

#include "core/Jpeg.h"

using namespace zrv::imaging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Picture spare;
    try {
        (void)jpeg::decode(data, size);
    } catch (const ImagingError&) {
        // damaged data and frames too large are expected outcomes
    }
    try {
        jpeg::DecodeOptions live{Picture::kMaxLiveFramePixels, size % 2 ? 2 : 1, true};
        spare = jpeg::decode(data, size, live, &spare);
    } catch (const ImagingError&) {
    }
    return 0;
}
