#pragma once
// JPEG coding through libjpeg-turbo (statically linked; its SIMD code picks SSE2 or AVX2 at
// run time): every kind of JPEG read into a 24-bit BGR picture, and baseline JFIF written from
// a 24-bit colour or 8-bit grey one. Pure C++ over libjpeg's C interface; no Windows codec
// involved, so the quality a host asks for is what it gets on every platform.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Picture.h"

namespace zrv::imaging {

// Damage in a JPEG: data ending before the frame is filled, a bad marker or table, a header
// libjpeg cannot make sense of.
class JpegDamaged : public ImagingError {
public:
    using ImagingError::ImagingError;
};

namespace jpeg {

// Data starting FF D8 FF.
bool looksLikeJpeg(const std::uint8_t* data, std::size_t size);

// How a picture is read: the largest frame accepted (pixels), and a reduced scale.
struct DecodeOptions {
    std::int64_t maxPixels = Picture::kMaxStillPixels;
    // 1, 2, 4 or 8: the frame is decoded at 1/scaleDown of its size in each direction (the
    // transform itself is reduced, so this is much cheaper than decoding and shrinking).
    int scaleDown = 1;
    // Live frames: the fast integer transform and plain chroma upsampling (mean difference
    // under a level from the exact ones, at most a few; about a tenth quicker).
    bool fast = false;
};

// Decodes `data` into a 24-bit BGR picture (grey and CMYK JPEGs too). Throws JpegDamaged for
// damaged or truncated data, and ImagingError ("too large") for a frame above the limit; both
// before the picture is allocated when the header shows it (the size, or scan data too short
// for the frame it declares). A `reuse` picture of the result's size (24-bit) gives its memory
// to the result instead of a new allocation, and is then empty; it is left as it was otherwise.
Picture decode(const std::uint8_t* data, std::size_t size, const DecodeOptions& options = {},
               Picture* reuse = nullptr);

// From this quality up, chroma keeps full resolution (4:4:4); below it, chroma is halved both
// ways (4:2:0), which is where most of a low quality's saving comes from.
constexpr int kFullChromaQuality = 90;

// Quality 1–100, values outside clamped: the IJG scale of the JPEG standard's Annex K tables
// (50 gives them as printed, 100 all ones, lower qualities coarser steps up to 255).
int clampQuality(int quality);
bool halvesChroma(int quality);

// Baseline JFIF 1.01 (no units, square pixels), one sequential scan, the standard Huffman
// tables; YCbCr for colour pictures, one component for grey ones. Throws ImagingError for an
// empty picture.
std::vector<std::uint8_t> encode(const Picture& picture, int quality);

}  // namespace jpeg
}  // namespace zrv::imaging
