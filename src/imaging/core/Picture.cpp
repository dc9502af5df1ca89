#include "Picture.h"

#include <algorithm>
#include <cstring>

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
    Picture out(height_, width_, bpp_);
    const int c = channels();
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* src = row(y);
        for (int x = 0; x < width_; ++x) {
            // Clockwise: the left column becomes the top row, read bottom-up.
            const int nx = clockwise ? height_ - 1 - y : y;
            const int ny = clockwise ? x : width_ - 1 - x;
            std::memcpy(out.row(ny) + nx * c, src + x * c, c);
        }
    }
    return out;
}

std::vector<std::uint8_t> Picture::toPlanes() const {
    const std::size_t n = static_cast<std::size_t>(width_) * height_;
    std::vector<std::uint8_t> planes(3 * n);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* src = row(y);
        const std::size_t base = static_cast<std::size_t>(y) * width_;
        for (int x = 0; x < width_; ++x)
            for (int k = 0; k < 3; ++k)
                planes[k * n + base + x] = bpp_ == 24 ? src[3 * x + k] : src[x];
    }
    return planes;
}

void Picture::fromPlanes(const std::vector<std::uint8_t>& planes) {
    const std::size_t n = static_cast<std::size_t>(width_) * height_;
    if (planes.size() != 3 * n)
        throw ImagingError("plane buffer of the wrong size");
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* dst = row(y);
        const std::size_t base = static_cast<std::size_t>(y) * width_;
        for (int x = 0; x < width_; ++x) {
            if (bpp_ == 24) {
                for (int k = 0; k < 3; ++k)
                    dst[3 * x + k] = planes[k * n + base + x];
            } else {
                dst[x] = static_cast<std::uint8_t>(
                    (planes[base + x] + planes[n + base + x] + planes[2 * n + base + x] + 1) / 3);
            }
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

void boxDownscale(const Picture& src, Picture& out, int width, int height) {
    const int sw = src.width(), sh = src.height(), ch = src.channels();
    if (src.empty() || width < 1 || height < 1 || width > sw || height > sh)
        throw ImagingError("cannot downscale " + std::to_string(sw) + " x " + std::to_string(sh) + " to " +
                           std::to_string(width) + " x " + std::to_string(height));
    if (out.width() != width || out.height() != height || out.bitsPerPixel() != src.bitsPerPixel())
        out = Picture::unfilled(width, height, src.bitsPerPixel());
    // Output pixel i takes the source pixels whose centres fall in [i, i + 1) scaled back: from
    // edge(i) up to edge(i + 1), the first pixel with x + 0.5 >= i * from / to. A box is never
    // empty, as it is at least one source pixel wide.
    const auto edge = [](int i, int from, int to) {
        const std::int64_t n = 2LL * i * from - to, d = 2LL * to;
        return i == 0 ? 0 : static_cast<int>((n + d - 1) / d);
    };
    std::vector<int> xEdge(width + 1);
    for (int i = 0; i <= width; ++i)
        xEdge[i] = edge(i, sw, width);
    const int rowBytes = width * ch;
    std::vector<std::uint64_t> sums(rowBytes);
    for (int oy = 0; oy < height; ++oy) {
        const int y0 = edge(oy, sh, height), y1 = edge(oy + 1, sh, height);
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = src.row(y);
            std::uint64_t* acc = sums.data();
            if (ch == 3) {
                for (int ox = 0; ox < width; ++ox, acc += 3) {
                    std::uint32_t b = 0, g = 0, r = 0;
                    for (const std::uint8_t *p = s + 3 * xEdge[ox], *e = s + 3 * xEdge[ox + 1]; p < e; p += 3)
                        b += p[0], g += p[1], r += p[2];
                    acc[0] += b, acc[1] += g, acc[2] += r;
                }
            } else {
                for (int ox = 0; ox < width; ++ox) {
                    std::uint32_t v = 0;
                    for (const std::uint8_t *p = s + xEdge[ox], *e = s + xEdge[ox + 1]; p < e; ++p)
                        v += *p;
                    acc[ox] += v;
                }
            }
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
