// libFuzzer target for the JPEG decoder: a tool, not part of the test suite. Build and run with
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc/imaging tests/native/JpegDecoderFuzz.cpp src/imaging/core/JpegDecoder.cpp src/imaging/core/Picture.cpp -o /tmp/jpeg_fuzz && /tmp/jpeg_fuzz -max_total_time=120 SEED_JPEGS_DIR
#include <cstddef>
#include <cstdint>

#include "core/JpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)zrv::imaging::decodeBaselineJpeg(data, size);
    } catch (const zrv::imaging::ImagingError&) {
        // damaged data and frames too large are expected outcomes
    }
    return 0;
}
