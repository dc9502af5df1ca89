#pragma once
// JPEG coding through libjpeg-turbo (statically linked; its SIMD code picks SSE2 or AVX2 at
// run time): every kind of JPEG read into a 24-bit BGR picture, and baseline JFIF written from
// a 24-bit colour or 8-bit grey one. Pure C++ over libjpeg's C interface; no Windows codec
// involved, so the quality a host asks for is what it gets on every platform.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "EyePair.h"
#include "Geometry.h"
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

// The frame's size and colour kind from the header alone (no pixels decoded); JpegDamaged as
// decode. `maxPixels` is checked as decode checks it.
struct FrameInfo {
    int width = 0;
    int height = 0;
};
FrameInfo readFrameInfo(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels = Picture::kMaxStillPixels);

// The part [left, right) × [top, bottom) of the frame decoded at 1/scaleDown (coordinates at
// that scale, where the frame is ceil(width / scaleDown) wide): only the rows asked for are
// transformed and only the columns around them (the entropy-coded data is still read up to the
// last row). Same errors as decode.
Picture decodeRegion(const std::uint8_t* data, std::size_t size, int scaleDown, int left, int top, int right,
                     int bottom, std::int64_t maxPixels = Picture::kMaxStillPixels);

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

// encode(decode(data, size), quality), byte for byte, without the whole picture in memory: the
// rows go from the decoder to the encoder a few at a time. With `half`, the decoded picture is
// also averaged over 2 × 2 blocks into it (partial blocks at the right and bottom average what
// they hold), at the cost of one more pass over the rows.
std::vector<std::uint8_t> reencode(const std::uint8_t* data, std::size_t size, int quality,
                                   std::int64_t maxPixels = Picture::kMaxStillPixels, Picture* half = nullptr);

// reencode of the picture turned `turns` quarter turns clockwise (1, 2: upside down, 3: one
// counterclockwise; 0 is reencode), byte for byte the JPEG of the decoded picture turned. A
// turn needs every row before the first one goes out, so the source is decoded in bands
// (columns for a quarter turn, rows for a half turn) of about `bandBytes` each, one decoding
// pass per band: a few passes instead of the whole picture and its turned copy in memory.
std::vector<std::uint8_t> reencodeTurned(const std::uint8_t* data, std::size_t size, int quality, int turns,
                                         std::int64_t maxPixels = Picture::kMaxStillPixels, Picture* half = nullptr,
                                         std::size_t bandBytes = 16u << 20);

// A large still kept as its JPEG bytes with a picture of it at a reduced scale (for showing it
// and searching it), decoded further only where and at the scale a warp reads it: an 18-Mpx
// still costs its bytes and a few MB instead of 54 MB, and a 50-Mpx one no 150-MB block.
class StillJpeg : public StillSource {
public:
    // Stills from this side length up (the longer one) are kept so; smaller pictures decode
    // whole as before.
    static constexpr int kKeptFrom = 2560;
    // The reduced picture's longer side is at least this (at 1/2, 1/4 or 1/8).
    static constexpr int kReducedAtLeast = 1280;

    // The frame's header says whether it is kept (nullptr when it decodes whole). The whole
    // frame is decoded once at the reduced scale, so damage is found here as decode finds it.
    static std::shared_ptr<const StillJpeg> keep(const std::uint8_t* data, std::size_t size,
                                                 std::int64_t maxPixels = Picture::kMaxStillPixels);
    // The bytes of `data` at `quality` (reencode), kept with their 2 × 2 average as the reduced
    // picture; nullptr when `data` is not a still that would be kept.
    // With `turns`, the still is the picture turned so (reencodeTurned).
    static std::shared_ptr<const StillJpeg> reencoded(const std::uint8_t* data, std::size_t size, int quality,
                                                      std::int64_t maxPixels = Picture::kMaxStillPixels,
                                                      int turns = 0);

    int width() const override { return width_; }
    int height() const override { return height_; }
    int bitsPerPixel() const override { return 24; }
    Pixels pixels(int largestBy, int x0, int y0, int x1, int y1, Picture& storage) const override;

    // What the still is shown and searched on: its reduced picture, or a smaller one made
    // from it (at 1/shownBy).
    const Picture& shown() const { return shown_.empty() ? reduced_ : shown_; }
    int shownBy() const { return shown_.empty() ? by_ : 2 * by_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // The whole frame at full scale (for the few uses that need every pixel).
    Picture decodeWhole() const;

    // Eyes and face box found on a picture at 1/by of a still, in the still's pixels: a pixel
    // of the reduced picture covers by × by of the still and stands for their middle.
    static EyePair onWhole(const EyePair& found, int by);

private:
    StillJpeg() = default;
    std::vector<std::uint8_t> bytes_;
    int width_ = 0, height_ = 0, by_ = 1;
    std::int64_t maxPixels_ = Picture::kMaxStillPixels;
    Picture reduced_;
    Picture shown_;
};

}  // namespace jpeg
}  // namespace zrv::imaging
