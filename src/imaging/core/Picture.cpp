#include "Picture.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Geometry.h"

namespace zrv::imaging {

int Picture::strideFor(int width, int bitsPerPixel) {
    // Rows are padded to four bytes, as Windows bitmaps are, so rows hand over to GDI unchanged.
    return ((width * bitsPerPixel / 8) + 3) & ~3;
}

void Picture::checkSize(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    if (bitsPerPixel != 8 && bitsPerPixel != 24)
        throw ImagingError("unsupported bits per pixel: " + std::to_string(bitsPerPixel));
    if (width < 0 || height < 0)
        throw ImagingError("negative picture size");
    if (width * height > kMaxPixels || width > 65535 || height > 65535)
        throw ImagingError("picture too large: " + std::to_string(width) + " x " + std::to_string(height));
}

Picture::Picture(int width, int height, int bitsPerPixel) {
    checkSize(width, height, bitsPerPixel);
    width_ = width;
    height_ = height;
    bpp_ = bitsPerPixel;
    stride_ = strideFor(width, bitsPerPixel);
    data_.assign(static_cast<std::size_t>(stride_) * height, 0);
}

Picture Picture::unfilled(int width, int height, int bitsPerPixel) {
    checkSize(width, height, bitsPerPixel);
    Picture p;
    p.width_ = width;
    p.height_ = height;
    p.bpp_ = bitsPerPixel;
    p.stride_ = strideFor(width, bitsPerPixel);
    p.data_.resize(static_cast<std::size_t>(p.stride_) * height);
    return p;
}

Picture Picture::fromPixels(const std::uint8_t* pixels, int width, int height, int bitsPerPixel,
                            int srcStride) {
    Picture p(width, height, bitsPerPixel);
    const int rowBytes = width * bitsPerPixel / 8;
    if (srcStride == 0)
        srcStride = rowBytes;
    if (srcStride < rowBytes)
        throw ImagingError("row stride shorter than a row");
    if (!pixels && !p.empty())
        throw ImagingError("no pixels");
    for (int y = 0; y < height; ++y)
        std::memcpy(p.row(y), pixels + static_cast<std::size_t>(y) * srcStride, rowBytes);
    return p;
}

Picture Picture::quarterTurned(bool clockwise) const {
    Picture out;
    turnInto(out, clockwise ? 1 : 3);
    return out;
}

void Picture::turnInto(Picture& out, int quarterTurnsClockwise) const {
    const int turns = ((quarterTurnsClockwise % 4) + 4) % 4;
    if (turns == 0 || &out == this)
        throw ImagingError("a turn needs 1 to 3 quarter turns into another picture");
    const bool half = turns == 2;
    const int outWidth = half ? width_ : height_, outHeight = half ? height_ : width_;
    if (out.width_ != outWidth || out.height_ != outHeight || out.bpp_ != bpp_)
        out = unfilled(outWidth, outHeight, bpp_);
    const int c = channels();
    const int rowBytes = out.width_ * c;
    if (out.stride_ > rowBytes)
        for (int y = 0; y < out.height_; ++y)
            std::memset(out.row(y) + rowBytes, 0, out.stride_ - rowBytes);
    if (half) {
        // Each row read right to left into the mirrored row: both stay in the cache as they are.
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* from = row(y) + (width_ - 1) * c;
            std::uint8_t* to = out.row(height_ - 1 - y);
            for (int x = 0; x < width_; ++x, from -= c, to += c) {
                if (c == 3)
                    to[0] = from[0], to[1] = from[1], to[2] = from[2];
                else
                    to[0] = from[0];
            }
        }
        return;
    }
    const bool clockwise = turns == 1;
    // Tile by tile, so that the rows read and the rows written both stay in the cache (a live
    // frame from a camera hung turned is turned thirty times a second).
    constexpr int kTile = 32;
    for (int ty = 0; ty < height_; ty += kTile) {
        const int yEnd = std::min(ty + kTile, height_);
        for (int tx = 0; tx < width_; tx += kTile) {
            const int xEnd = std::min(tx + kTile, width_);
            for (int x = tx; x < xEnd; ++x) {
                // Clockwise: the left column becomes the top row, read bottom-up.
                std::uint8_t* d = out.row(clockwise ? x : width_ - 1 - x);
                for (int y = ty; y < yEnd; ++y) {
                    const std::uint8_t* from = row(y) + x * c;
                    std::uint8_t* to = d + (clockwise ? height_ - 1 - y : y) * c;
                    if (c == 3)
                        to[0] = from[0], to[1] = from[1], to[2] = from[2];
                    else
                        to[0] = from[0];
                }
            }
        }
    }
}

std::vector<std::uint8_t> Picture::toPlanes() const {
    const std::size_t n = static_cast<std::size_t>(width_) * height_;
    std::vector<std::uint8_t> planes(3 * n);
    std::uint8_t* blue = planes.data();
    std::uint8_t* green = blue + n;
    std::uint8_t* red = green + n;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* src = row(y);
        const std::size_t base = static_cast<std::size_t>(y) * width_;
        if (bpp_ == 24) {
            for (int x = 0; x < width_; ++x) {
                blue[base + x] = src[3 * x];
                green[base + x] = src[3 * x + 1];
                red[base + x] = src[3 * x + 2];
            }
        } else {
            for (std::uint8_t* plane : {blue, green, red})
                std::memcpy(plane + base, src, static_cast<std::size_t>(width_));
        }
    }
    return planes;
}

void Picture::fromPlanes(const std::vector<std::uint8_t>& planes) {
    const std::size_t n = static_cast<std::size_t>(width_) * height_;
    if (planes.size() != 3 * n)
        throw ImagingError("plane buffer of the wrong size");
    const std::uint8_t* blue = planes.data();
    const std::uint8_t* green = blue + n;
    const std::uint8_t* red = green + n;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* dst = row(y);
        const std::size_t base = static_cast<std::size_t>(y) * width_;
        if (bpp_ == 24) {
            for (int x = 0; x < width_; ++x) {
                dst[3 * x] = blue[base + x];
                dst[3 * x + 1] = green[base + x];
                dst[3 * x + 2] = red[base + x];
            }
        } else {
            for (int x = 0; x < width_; ++x)
                dst[x] = static_cast<std::uint8_t>((blue[base + x] + green[base + x] + red[base + x] + 1) / 3);
        }
    }
}

Picture Picture::toGrey() const {
    if (bpp_ == 8)
        return *this;
    Picture out(width_, height_, 8);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* s = row(y);
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < width_; ++x)
            d[x] = static_cast<std::uint8_t>((s[3 * x] * 117 + s[3 * x + 1] * 601 + s[3 * x + 2] * 306 + 512) >> 10);
    }
    return out;
}

namespace {

// Boxes smaller than this are averaged with 32-bit sums and a multiply by the reciprocal, which
// is exact for them: the rounded mean (s + n / 2) / n for every sum s of n bytes equals
// (s + n / 2) * ceil(2^31 / n) >> 31 while n stays below 2896. A division per output byte
// costs more than all the adding before it.
constexpr int kReciprocalBoxes = 2896;

// Output pixel i takes the source pixels whose centres fall in [i, i + 1) scaled back: from
// edge(i) up to edge(i + 1), the first pixel with x + 0.5 >= i * from / to. A box is never
// empty, as it is at least one source pixel wide.
int boxEdge(int i, int from, int to) {
    const std::int64_t n = 2LL * i * from - to, d = 2LL * to;
    return i == 0 ? 0 : static_cast<int>((n + d - 1) / d);
}

// The general case: each box summed pixel by pixel in 64 bits, with a division per byte.
void boxRowsWide(const Picture& src, Picture& out, const std::vector<int>& xEdge) {
    const int width = out.width(), height = out.height(), ch = src.channels();
    const int rowBytes = width * ch;
    std::vector<std::uint64_t> sums(rowBytes);
    for (int oy = 0; oy < height; ++oy) {
        const int y0 = boxEdge(oy, src.height(), height), y1 = boxEdge(oy + 1, src.height(), height);
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = src.row(y);
            for (int ox = 0; ox < width; ++ox)
                for (int x = xEdge[ox]; x < xEdge[ox + 1]; ++x)
                    for (int k = 0; k < ch; ++k)
                        sums[ox * ch + k] += s[x * ch + k];
        }
        std::uint8_t* d = out.row(oy);
        for (int ox = 0; ox < width; ++ox) {
            const std::uint64_t n = static_cast<std::uint64_t>(xEdge[ox + 1] - xEdge[ox]) * (y1 - y0);
            for (int k = 0; k < ch; ++k)
                d[ox * ch + k] = static_cast<std::uint8_t>((sums[ox * ch + k] + n / 2) / n);
        }
        std::memset(d + rowBytes, 0, out.stride() - rowBytes);
    }
}

// Each box of one output row from the column sums of its rows, rounded by the reciprocal.
template <int Channels, class Sum>
void averageBoxes(const Sum* c, std::uint8_t* d, int width, const std::vector<int>& xEdge, std::uint32_t rows,
                  const std::vector<std::uint32_t>& reciprocal) {
    for (int ox = 0; ox < width; ++ox, d += Channels) {
        const int x0 = xEdge[ox], w = xEdge[ox + 1] - x0;
        const std::uint32_t n = static_cast<std::uint32_t>(w) * rows;
        const std::uint64_t m = reciprocal[n];
        const Sum* box = c + x0 * Channels;
        std::uint32_t sum[Channels] = {};
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < Channels; ++k)
                sum[k] += box[x * Channels + k];
        for (int k = 0; k < Channels; ++k)
            d[k] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(sum[k] + n / 2) * m) >> 31);
    }
}

// Rows whose byte sums fit in 16 bits are added up sixteen bytes at a time.
constexpr int kRowsIn16Bits = 65535 / 255;

// Boxes below kReciprocalBoxes: the rows of an output row are added up first, a source byte at
// a time, then each box's columns.
template <int Channels>
void boxRowsNarrow(const Picture& src, Picture& out, const std::vector<int>& xEdge,
                   const std::vector<std::uint32_t>& reciprocal) {
    const int width = out.width(), height = out.height(), sw = src.width();
    const int rowBytes = width * Channels, srcBytes = sw * Channels;
    std::vector<std::uint32_t> column;
    std::vector<std::uint16_t> column16;
    for (int oy = 0; oy < height; ++oy) {
        const int y0 = boxEdge(oy, src.height(), height), y1 = boxEdge(oy + 1, src.height(), height);
        const std::uint32_t rows = static_cast<std::uint32_t>(y1 - y0);
        std::uint8_t* d = out.row(oy);
        if (y1 - y0 <= kRowsIn16Bits) {
            column16.resize(srcBytes);
            for (int y = y0; y < y1; ++y)
                addRowToColumns(src.row(y), column16.data(), srcBytes, y == y0);
            averageBoxes<Channels>(column16.data(), d, width, xEdge, rows, reciprocal);
        } else {
            column.resize(srcBytes);
            const std::uint8_t* first = src.row(y0);
            std::uint32_t* c = column.data();
            for (int i = 0; i < srcBytes; ++i)
                c[i] = first[i];
            for (int y = y0 + 1; y < y1; ++y) {
                const std::uint8_t* r = src.row(y);
                for (int i = 0; i < srcBytes; ++i)
                    c[i] += r[i];
            }
            averageBoxes<Channels>(column.data(), d, width, xEdge, rows, reciprocal);
        }
        std::memset(out.row(oy) + rowBytes, 0, out.stride() - rowBytes);
    }
}

// The sums of two rows, byte by byte, in 16 bits.
void addRows(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                         _mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero)));
    }
#endif
    for (; i < n; ++i)
        out[i] = static_cast<std::uint16_t>(a[i] + b[i]);
}

// Boxes of at most 2 × 2 pixels (a picture shown at more than half its size): a box one pixel
// wide counts its pixel twice, so every box is a sum of two columns of one or two rows, rounded
// by one shift for the whole output row; two rows are added up at once first.
template <int Channels, class Row>
void averageColumns(const Row* c, std::uint8_t* d, const std::vector<int>& first, const std::vector<int>& second,
                    unsigned shift) {
    const unsigned half = 1u << (shift - 1);
    const int width = static_cast<int>(first.size());
    for (int ox = 0; ox < width; ++ox, d += Channels) {
        const Row* a = c + first[ox];
        const Row* b = c + second[ox];
        for (int k = 0; k < Channels; ++k)
            d[k] = static_cast<std::uint8_t>((a[k] + b[k] + half) >> shift);
    }
}

#if defined(__SSE2__)
// The same for three channels, a pixel at a time in one register: each load takes the pixel's
// three sums and the next pixel's first, and each store writes that fourth byte over the next
// pixel's first, which that pixel then writes again. The last pixel, which may end at the row's
// last byte, is done a byte at a time.
inline __m128i widePixel(const std::uint16_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline __m128i widePixel(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <class Row>
void averageColumns3(const Row* c, std::uint8_t* d, const std::vector<int>& first, const std::vector<int>& second,
                     unsigned shift) {
    const int width = static_cast<int>(first.size());
    const __m128i half = _mm_set1_epi16(static_cast<short>(1u << (shift - 1)));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    int ox = 0;
    for (; ox + 1 < width; ++ox, d += 3) {
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(widePixel(c + first[ox]), widePixel(c + second[ox])), half);
        const __m128i bytes = _mm_packus_epi16(_mm_srl_epi16(sum, count), sum);
        const std::uint32_t v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(d, &v, 4);
    }
    const Row* a = c + first[ox];
    const Row* b = c + second[ox];
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<std::uint8_t>((a[k] + b[k] + (1u << (shift - 1))) >> shift);
}
#endif

template <int Channels, class Row>
void averageRow(const Row* c, std::uint8_t* d, const std::vector<int>& first, const std::vector<int>& second,
                unsigned shift) {
#if defined(__SSE2__)
    if constexpr (Channels == 3) {
        averageColumns3(c, d, first, second, shift);
        return;
    }
#endif
    averageColumns<Channels>(c, d, first, second, shift);
}

template <int Channels>
void boxRowsHalf(const Picture& src, Picture& out, const std::vector<int>& xEdge) {
    const int width = out.width(), height = out.height(), sw = src.width();
    const int rowBytes = width * Channels, srcBytes = sw * Channels;
    std::vector<int> first(width), second(width);
    for (int ox = 0; ox < width; ++ox) {
        first[ox] = xEdge[ox] * Channels;
        second[ox] = (xEdge[ox + 1] - 1) * Channels;
    }
    std::vector<std::uint16_t> column(srcBytes);
    for (int oy = 0; oy < height; ++oy) {
        const int y0 = boxEdge(oy, src.height(), height), y1 = boxEdge(oy + 1, src.height(), height);
        std::uint8_t* d = out.row(oy);
        if (y1 - y0 == 2) {
            addRows(src.row(y0), src.row(y0 + 1), column.data(), srcBytes);
            averageRow<Channels>(column.data(), d, first, second, 2);
        } else {
            averageRow<Channels>(src.row(y0), d, first, second, 1);
        }
        std::memset(d + rowBytes, 0, out.stride() - rowBytes);
    }
}

}  // namespace

void boxDownscale(const Picture& src, Picture& out, int width, int height) {
    const int sw = src.width(), sh = src.height();
    if (src.empty() || width < 1 || height < 1 || width > sw || height > sh)
        throw ImagingError("cannot downscale " + std::to_string(sw) + " x " + std::to_string(sh) + " to " +
                           std::to_string(width) + " x " + std::to_string(height));
    if (out.width() != width || out.height() != height || out.bitsPerPixel() != src.bitsPerPixel())
        out = Picture::unfilled(width, height, src.bitsPerPixel());
    std::vector<int> xEdge(width + 1);
    int widest = 0, tallest = 0;
    for (int i = 0; i <= width; ++i) {
        xEdge[i] = boxEdge(i, sw, width);
        if (i > 0) widest = std::max(widest, xEdge[i] - xEdge[i - 1]);
    }
    for (int i = 0; i < height; ++i)
        tallest = std::max(tallest, boxEdge(i + 1, sh, height) - boxEdge(i, sh, height));
    const std::int64_t largest = static_cast<std::int64_t>(widest) * tallest;
    if (widest <= 2 && tallest <= 2) {
        if (src.channels() == 3)
            boxRowsHalf<3>(src, out, xEdge);
        else
            boxRowsHalf<1>(src, out, xEdge);
        return;
    }
    if (largest >= kReciprocalBoxes) {
        boxRowsWide(src, out, xEdge);
        return;
    }
    std::vector<std::uint32_t> reciprocal(largest + 1);
    for (std::uint32_t n = 1; n <= largest; ++n)
        reciprocal[n] = static_cast<std::uint32_t>(((1ull << 31) + n - 1) / n);
    if (src.channels() == 3)
        boxRowsNarrow<3>(src, out, xEdge, reciprocal);
    else
        boxRowsNarrow<1>(src, out, xEdge, reciprocal);
}

std::uint64_t pixelFingerprint(const Picture& p, int rowStep) {
    // Four independent xor-multiply lanes over 32-bit words: each step is a bijection of its
    // lane, so one changed word always shows; four lanes keep the 32-bit build near memory speed.
    constexpr std::uint32_t kPrime = 16777619u;
    std::uint32_t h[4] = {2166136261u, 0x9e3779b9u, 0x85ebca6bu, 0xc2b2ae35u};
    const std::size_t rowBytes = static_cast<std::size_t>(p.width()) * p.channels();
    rowStep = std::max(1, rowStep);
    for (int y = 0; y < p.height(); y = y + 1 < p.height() ? std::min(y + rowStep, p.height() - 1) : p.height()) {
        const std::uint8_t* r = p.row(y);
        std::size_t i = 0;
        for (; i + 16 <= rowBytes; i += 16) {
            std::uint32_t w[4];
            std::memcpy(w, r + i, 16);
            for (int k = 0; k < 4; ++k)
                h[k] = (h[k] ^ w[k]) * kPrime;
        }
        for (; i < rowBytes; ++i)
            h[0] = (h[0] ^ r[i]) * kPrime;
    }
    h[1] = (h[1] ^ static_cast<std::uint32_t>(p.width())) * kPrime;
    h[2] = (h[2] ^ static_cast<std::uint32_t>(p.height())) * kPrime;
    h[3] = (h[3] ^ static_cast<std::uint32_t>(p.bitsPerPixel())) * kPrime;
    const std::uint64_t a = (static_cast<std::uint64_t>(h[0]) << 32) | h[1];
    const std::uint64_t b = (static_cast<std::uint64_t>(h[2]) << 32) | h[3];
    return a ^ (b * 0x9E3779B97F4A7C15ull);
}

}  // namespace zrv::imaging
