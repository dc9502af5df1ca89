#pragma once
// A picture in memory: 24-bit BGR or 8-bit grey, rows top-down, each row `stride` bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace zrv::imaging {

// Raised by the pixel code for a request it cannot carry out (bad size, bad depth).
class ImagingError : public std::runtime_error {
public:
    explicit ImagingError(const std::string& what) : std::runtime_error(what) {}
};

class Picture {
public:
    // Pictures larger than this (in pixels) are refused: a camera still is 18 Mpx at most,
    // and a decoder asked for more is looking at a damaged or hostile header.
    static constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;
    // What a decoder accepts from a header, checked before it allocates: stills up to the
    // general limit (the largest Canon stills, 8688 × 5792, fit with room; a host's own picture
    // may come from any camera), live frames up to 1920 × 1280 (a live view is 960 × 640 or
    // less; a frame beyond this is damage, and every frame would repeat it).
    static constexpr std::int64_t kMaxStillPixels = kMaxPixels;
    static constexpr std::int64_t kMaxLiveFramePixels = 1920LL * 1280;

    Picture() = default;
    Picture(int width, int height, int bitsPerPixel);  // filled with zero
    Picture(const Picture&) = default;
    Picture& operator=(const Picture&) = default;
    // A picture moved from is empty (no size, no pixels), not a size without pixels.
    Picture(Picture&& other) noexcept { take(other); }
    Picture& operator=(Picture&& other) noexcept {
        if (this != &other)
            take(other);
        return *this;
    }

    // A picture whose bytes are left as the allocator gives them: for decoders that write every
    // row (padding included). Saves clearing a still's 54 MB only to overwrite it.
    static Picture unfilled(int width, int height, int bitsPerPixel);

    // Copies rows from `pixels` (rows top-down, `srcStride` bytes each; 0 means packed).
    static Picture fromPixels(const std::uint8_t* pixels, int width, int height, int bitsPerPixel,
                              int srcStride = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    int bitsPerPixel() const { return bpp_; }
    int channels() const { return bpp_ / 8; }
    int stride() const { return stride_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    std::uint8_t* row(int y) { return data_.data() + static_cast<std::size_t>(y) * stride_; }
    const std::uint8_t* row(int y) const { return data_.data() + static_cast<std::size_t>(y) * stride_; }
    std::uint8_t* data() { return data_.data(); }
    const std::uint8_t* data() const { return data_.data(); }
    std::size_t byteSize() const { return data_.size(); }

    // One quarter turn; clockwise as seen on the screen when `clockwise` is true.
    Picture quarterTurned(bool clockwise) const;
    // This picture turned 1, 2 or 3 quarter turns clockwise into `out`, whose memory is used
    // again when it has the turned shape and depth (a stream of turned frames allocates none).
    // `out` must not be this picture.
    void turnInto(Picture& out, int quarterTurnsClockwise) const;

    // Three consecutive colour planes (blue, green, red), each width × height bytes, and back.
    // A grey picture gives its one plane three times.
    std::vector<std::uint8_t> toPlanes() const;
    void fromPlanes(const std::vector<std::uint8_t>& planes);

    // Luminance (ITU-R BT.601 weights) as an 8-bit grey picture.
    Picture toGrey() const;

    static int strideFor(int width, int bitsPerPixel);
    static void checkSize(std::int64_t width, std::int64_t height, int bitsPerPixel);

private:
    void take(Picture& other) noexcept {
        width_ = other.width_;
        height_ = other.height_;
        bpp_ = other.bpp_;
        stride_ = other.stride_;
        data_ = std::move(other.data_);
        other.width_ = other.height_ = other.stride_ = 0;
        other.bpp_ = 8;
        other.data_.clear();
    }

    int width_ = 0;
    int height_ = 0;
    int bpp_ = 8;
    int stride_ = 0;
    // Bytes that a resize leaves uninitialised (unfilled); every other path fills them.
    template <class T>
    struct UnfilledAllocator {
        using value_type = T;
        UnfilledAllocator() = default;
        template <class U>
        UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
        T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
        void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
        template <class U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... A>
        void construct(U* p, A&&... a) {
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
        template <class U>
        bool operator==(const UnfilledAllocator<U>&) const noexcept { return true; }
        template <class U>
        bool operator!=(const UnfilledAllocator<U>&) const noexcept { return false; }
    };

    std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>> data_;
};

// Area average of `src` into `out` at width × height, each no larger than the source's: every
// source pixel counts once, in the box of the output pixel it falls in. `out` takes the source's
// depth and keeps its memory when it has the size already. The view's display filter.
void boxDownscale(const Picture& src, Picture& out, int width, int height);

// A fingerprint of the size and of every `rowStep`-th row's pixels (the last row always, row
// padding left out): tells a changed picture from the one scaled before without keeping a copy.
// Any single changed byte in the rows read changes it.
std::uint64_t pixelFingerprint(const Picture& p, int rowStep = 1);

}  // namespace zrv::imaging
