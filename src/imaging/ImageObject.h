#pragma once
// The image object of the imaging components: one picture (24-bit colour or 8-bit grey) with
// its coding, turning, plane access and the normaliser. A failed operation raises ImagingError.
#include <cstdint>
#include <memory>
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

// A still handed from the camera's download to the capture dialog: the JPEG bytes that
// CImageObject::ReadMemory and then ExportJpeg(quality) would give for a picture file, made
// without the whole picture in memory. While it lives, the image object that reads exactly
// these bytes (the dialog's, during the message that carries them) takes the still with the
// reduced picture made on the way instead of decoding the bytes again.
class CHandedStill {
public:
    // `turns`: quarter turns clockwise the picture is turned by on the way (1, 2, 3).
    CHandedStill(const void* bytes, std::size_t length, int quality, int turns = 0);  // ImagingError as ReadMemory
    ~CHandedStill();
    CHandedStill(const CHandedStill&) = delete;
    CHandedStill& operator=(const CHandedStill&) = delete;
    const std::uint8_t* Data() const;
    std::size_t Size() const;

private:
    std::shared_ptr<const jpeg::StillJpeg> still_;
    int exportedAt_ = 0;  // the quality whose JPEG still_ holds (ReadMemoryForExport), else 0
    std::vector<std::uint8_t> plain_;  // a picture too small to keep, or not a JPEG
};

class CImageObject {
public:
    CImageObject() = default;
    CImageObject(const CImageObject&) = delete;
    CImageObject& operator=(const CImageObject&) = delete;

    // Decodes JPEG (or PNG, BMP, TIFF) bytes; true on success, ImagingError otherwise (the
    // picture held before stays). Pictures up to Picture::kMaxStillPixels. A large JPEG still
    // is kept as its bytes and a reduced picture (jpeg::StillJpeg): sizes, eyes and outputs
    // are those of the whole still, its pixels are decoded where an operation reads them.
    bool ReadMemory(const void* bytes, std::size_t length);
    // ReadMemory, with the JPEG at `quality` made on the way for a still that is kept: a later
    // ExportJpeg(quality) hands those bytes back (the same bytes) instead of encoding again.
    // With `turns`, the picture is turned that many quarter turns clockwise on the way (a kept
    // still without ever being whole in memory).
    bool ReadMemoryForExport(const void* bytes, std::size_t length, int quality, int turns = 0);
    // A live frame: decoded into the memory of `spare` when it has the picture's size, so a
    // stream of frames does not allocate a new picture for each one (`spare` is used up), and
    // with the live options (kLiveFrame: frames up to Picture::kMaxLiveFramePixels).
    bool ReadMemoryReusing(const void* bytes, std::size_t length, Picture spare,
                           const jpeg::DecodeOptions& options = kLiveFrame);
    static constexpr jpeg::DecodeOptions kLiveFrame{Picture::kMaxLiveFramePixels, 1, true};
    std::vector<std::uint8_t> ExportJpeg(int quality) const;
    // The bytes a still kept as JPEG was read from (ReadMemory, byte for byte), shared with it;
    // nullptr for any other picture.
    std::shared_ptr<const std::vector<std::uint8_t>> ReadBytes() const;

    int Width() const;
    int Height() const;
    int BitsPerPixel() const;  // 24 for colour pictures, 8 for grey, 8 when empty

    // One quarter turn: clockwise when `clockwise` is true.
    void QuarterTurn(bool clockwise);
    void Turn(int quarterTurnsClockwise);  // 0–3, others taken modulo 4
    // Turn, into the memory of `spare` when it has the turned shape; hands back the picture held
    // before (unturned), whose memory the next frame of the camera's shape can decode into. With
    // no turn the picture stays and `spare` comes back.
    Picture TurnReusing(int quarterTurnsClockwise, Picture spare);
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

    // A copy of the picture (a still kept as JPEG decoded whole).
    Picture Snapshot() const;
    // Runs `work` on the picture itself under the object's lock, with no copy: the face
    // engine reads a still this way. For a still kept as JPEG that is its reduced picture, at
    // 1/ReducedBy() of Width() × Height(). `work` must not call back into this object.
    template <class Work>
    auto Inspect(Work&& work) const {
        std::lock_guard<std::mutex> g(lock_);
        return work(shownLocked());
    }
    // As Inspect, with the scale: work(picture, by), the picture at 1/by of the image's size.
    template <class Work>
    auto InspectScaled(Work&& work) const {
        std::lock_guard<std::mutex> g(lock_);
        return work(shownLocked(), still_ ? still_->shownBy() : 1);
    }
    int ReducedBy() const;
    void Assign(Picture picture);
    // Puts `picture` in and hands back the one it replaces (whose memory can be used again).
    Picture Exchange(Picture picture);

private:
    void decodeWhole();  // under the lock: a still kept as JPEG becomes its pixels
    // Under the lock: the picture operations read, a kept still's reduced picture itself (shared
    // with the still, never copied: 3.4 MB for an 18-Mpx still).
    const Picture& shownLocked() const { return still_ ? still_->shown() : picture_; }

    mutable std::mutex lock_;
    Picture picture_;
    // A still kept as JPEG; picture_ is then empty and its reduced picture is the still's own.
    std::shared_ptr<const jpeg::StillJpeg> still_;
    int exportedAt_ = 0;  // the quality whose JPEG still_ holds (ReadMemoryForExport), else 0
    NormaliseOptions options_;
    std::vector<std::uint8_t> planes_;
    bool planesOut_ = false;
};

}  // namespace zrv::imaging
