#pragma once
// The image object of the imaging components: one picture (24-bit colour or 8-bit grey) with
// its coding, turning, plane access and the normaliser. A failed operation raises ImagingError.
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/EyePair.h"
#include "core/Geometry.h"
#include "core/Jpeg.h"
#include "core/Normaliser.h"
#include "core/Picture.h"

namespace zrv::imaging {

// An eye pair as the capture code sees it; a target-eye pair is the same type.
class CEyePair : public EyePair {
public:
    CEyePair() = default;
    CEyePair(int ax1, int ay1, int ax2, int ay2) { SetEyes(ax1, ay1, ax2, ay2); }
    int X1() const { return x1; }
    int Y1() const { return y1; }
    int X2() const { return x2; }
    int Y2() const { return y2; }
    int FaceLeft() const { return faceLeft; }
    int FaceTop() const { return faceTop; }
    int FaceRight() const { return faceRight; }
    int FaceBottom() const { return faceBottom; }
    int EyeDistance() const { return eyeDistance; }
    void SetEyes(int ax1, int ay1, int ax2, int ay2) { x1 = ax1, y1 = ay1, x2 = ax2, y2 = ay2; }
    void CopyFrom(const EyePair& other) { static_cast<EyePair&>(*this) = other; }
};

// Pixel buffers handed in and out (LoadPixels, Normalise, MapTwoPoints): rows top-down, each
// padded to a multiple of four bytes, 24-bit rows as blue, green, red.
using PixelBuffer = std::vector<std::uint8_t>;

class CImageObject {
public:
    CImageObject() = default;
    CImageObject(const CImageObject&) = delete;
    CImageObject& operator=(const CImageObject&) = delete;

    // Decodes JPEG (or PNG, BMP, TIFF) bytes; true on success, ImagingError otherwise (the
    // picture held before stays). Pictures up to Picture::kMaxStillPixels.
    bool ReadMemory(const void* bytes, std::size_t length);
    // A live frame: decoded into the memory of `spare` when it has the picture's size, so a
    // stream of frames does not allocate a new picture for each one (`spare` is used up), and
    // with the live options (kLiveFrame: frames up to Picture::kMaxLiveFramePixels).
    bool ReadMemoryReusing(const void* bytes, std::size_t length, Picture spare,
                           const jpeg::DecodeOptions& options = kLiveFrame);
    static constexpr jpeg::DecodeOptions kLiveFrame{Picture::kMaxLiveFramePixels, 1, true};
    std::vector<std::uint8_t> ExportJpeg(int quality) const;

    int Width() const;
    int Height() const;
    int BitsPerPixel() const;  // 24 for colour pictures, 8 for grey, 8 when empty

    // One quarter turn: clockwise when `clockwise` is true.
    void QuarterTurn(bool clockwise);
    void LoadPixels(const std::uint8_t* pixels, int width, int height, int bitsPerPixel);
    void LoadPixels(const PixelBuffer& pixels, int width, int height, int bitsPerPixel);
    void CreateBlank(int width, int height, int bitsPerPixel);  // (0, 0, 8) empties
    void CopyFrom(const CImageObject& other);

    // Three consecutive planes (blue, green, red) of Width × Height bytes. The pointer stays
    // valid until ReturnPlanes, which writes changes back; a second ReadPlanes first returns.
    std::uint8_t* ReadPlanes();
    void ReturnPlanes();

    bool MapTwoPoints(int width, int height, int bitsPerPixel, PointF s1, PointF s2, PointF d1, PointF d2,
                      PixelBuffer& pixels) const;
    bool MakeToken(CImageObject& target, int bitsPerPixel, int eyeDistance, const CEyePair& eyes) const;
    // Argument meanings: docs/imaging.md, "Normalise".
    void Normalise(PixelBuffer& pixels, CEyePair& target, int width, int height, int bitsPerPixel, int scaleValue,
                   const CEyePair& sourceEyes, int eyeWidth, float rollOffset, int fillMode, int attempt,
                   int toleranceLeft, int toleranceTop, int toleranceRight, int toleranceBottom, int mode,
                   std::uint32_t& problem, bool& success) const;
    void SetOption(int option);                // 1: fit the eye line to the still
    void SetOption(int above, int below);      // eye line split, e.g. 45 : 55

    // A copy of the picture (for the face engine and the view).
    Picture Snapshot() const;
    // Runs `work` on the picture itself under the object's lock, with no copy: the face
    // engine reads an 18-Mpx still this way. `work` must not call back into this object.
    template <class Work>
    auto Inspect(Work&& work) const {
        std::lock_guard<std::mutex> g(lock_);
        return work(static_cast<const Picture&>(picture_));
    }
    void Assign(Picture picture);
    // Puts `picture` in and hands back the one it replaces (whose memory can be used again).
    Picture Exchange(Picture picture);

private:
    mutable std::mutex lock_;
    Picture picture_;
    NormaliseOptions options_;
    std::vector<std::uint8_t> planes_;
    bool planesOut_ = false;
};

}  // namespace zrv::imaging
