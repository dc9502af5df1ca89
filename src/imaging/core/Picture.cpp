#include "Picture.h"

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

}  // namespace zrv::imaging
