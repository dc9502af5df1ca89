#include "ImageObject.h"

#include "WicCodec.h"

namespace zrv::imaging {

namespace {
PixelBuffer bufferOf(const Picture& p) { return PixelBuffer(p.data(), p.data() + p.byteSize()); }
}  // namespace

bool CImageObject::ReadMemory(const void* bytes, std::size_t length) {
    Picture decoded = decodePicture(static_cast<const std::uint8_t*>(bytes), length);
    Assign(std::move(decoded));
    return true;
}

bool CImageObject::ReadMemoryReusing(const void* bytes, std::size_t length, Picture spare,
                                     const jpeg::DecodeOptions& options) {
    Picture decoded = decodePicture(static_cast<const std::uint8_t*>(bytes), length, options, &spare);
    Assign(std::move(decoded));
    return true;
}

std::vector<std::uint8_t> CImageObject::ExportJpeg(int quality) const {
    // Encoded in place: a still would otherwise be copied (54 MB) only to be read once.
    return Inspect([&](const Picture& p) { return encodeJpeg(p, quality); });
}

int CImageObject::Width() const {
    std::lock_guard<std::mutex> g(lock_);
    return picture_.width();
}

int CImageObject::Height() const {
    std::lock_guard<std::mutex> g(lock_);
    return picture_.height();
}

int CImageObject::BitsPerPixel() const {
    std::lock_guard<std::mutex> g(lock_);
    return picture_.bitsPerPixel();
}

void CImageObject::QuarterTurn(bool clockwise) {
    std::lock_guard<std::mutex> g(lock_);
    picture_ = picture_.quarterTurned(clockwise);
}

void CImageObject::LoadPixels(const std::uint8_t* pixels, int width, int height, int bitsPerPixel) {
    Assign(Picture::fromPixels(pixels, width, height, bitsPerPixel, Picture::strideFor(width, bitsPerPixel)));
}

void CImageObject::LoadPixels(const PixelBuffer& pixels, int width, int height, int bitsPerPixel) {
    Picture::checkSize(width, height, bitsPerPixel);
    if (pixels.size() < static_cast<std::size_t>(Picture::strideFor(width, bitsPerPixel)) * height)
        throw ImagingError("pixel buffer smaller than the picture");
    LoadPixels(pixels.data(), width, height, bitsPerPixel);
}

void CImageObject::CreateBlank(int width, int height, int bitsPerPixel) {
    Picture p(width, height, bitsPerPixel);
    std::fill(p.data(), p.data() + p.byteSize(), 255);
    Assign(std::move(p));
}

void CImageObject::CopyFrom(const CImageObject& other) {
    if (&other == this)
        return;
    Assign(other.Snapshot());
}

std::uint8_t* CImageObject::ReadPlanes() {
    if (planesOut_)
        ReturnPlanes();
    std::lock_guard<std::mutex> g(lock_);
    if (picture_.empty())
        throw ImagingError("no picture to read planes from");
    planes_ = picture_.toPlanes();
    planesOut_ = true;
    return planes_.data();
}

void CImageObject::ReturnPlanes() {
    std::lock_guard<std::mutex> g(lock_);
    if (!planesOut_)
        return;
    if (planes_.size() == 3u * picture_.width() * picture_.height())
        picture_.fromPlanes(planes_);
    planes_.clear();
    planes_.shrink_to_fit();
    planesOut_ = false;
}

bool CImageObject::MapTwoPoints(int width, int height, int bitsPerPixel, PointF s1, PointF s2, PointF d1, PointF d2,
                                PixelBuffer& pixels) const {
    std::lock_guard<std::mutex> g(lock_);
    try {
        pixels = bufferOf(mapTwoPoints(picture_, width, height, bitsPerPixel, s1, s2, d1, d2));
        return true;
    } catch (const ImagingError&) {
        pixels.clear();
        return false;
    }
}

bool CImageObject::MakeToken(CImageObject& target, int bitsPerPixel, int eyeDistance, const CEyePair& eyes) const {
    TokenResult r;
    {
        std::lock_guard<std::mutex> g(lock_);
        r = makeToken(picture_, bitsPerPixel, eyeDistance, eyes);
    }
    if (!r.ok)
        return false;
    target.Assign(std::move(r.picture));
    return true;
}

void CImageObject::Normalise(PixelBuffer& pixels, CEyePair& target, int width, int height, int bitsPerPixel,
                             int scaleValue, const CEyePair& sourceEyes, int eyeWidth, float rollOffset, int fillMode,
                             int attempt, int toleranceLeft, int toleranceTop, int toleranceRight,
                             int toleranceBottom, int mode, std::uint32_t& problem, bool& success) const {
    NormaliseRequest q;
    q.width = width, q.height = height, q.bitsPerPixel = bitsPerPixel, q.scaleValue = scaleValue;
    q.sourceEyes = sourceEyes;
    q.eyeWidth = eyeWidth, q.rollOffsetDegrees = rollOffset, q.fillMode = fillMode, q.attempt = attempt;
    q.tolerance[0] = toleranceLeft, q.tolerance[1] = toleranceTop;
    q.tolerance[2] = toleranceRight, q.tolerance[3] = toleranceBottom;
    q.mode = mode;
    NormaliseResult r;
    {
        std::lock_guard<std::mutex> g(lock_);
        r = normalise(picture_, q, options_);
    }
    problem = r.problems;
    success = r.ok;
    target.CopyFrom(r.ok ? r.targetEyes : EyePair{});
    pixels = r.ok ? bufferOf(r.picture) : PixelBuffer{};
}

void CImageObject::SetOption(int option) {
    std::lock_guard<std::mutex> g(lock_);
    options_.set = true;
    if (option == 1)
        options_.fitToStill = true;
}

void CImageObject::SetOption(int above, int below) {
    std::lock_guard<std::mutex> g(lock_);
    options_.set = true;
    options_.splitAbove = above;
    options_.splitBelow = below;
}

Picture CImageObject::Snapshot() const {
    std::lock_guard<std::mutex> g(lock_);
    return picture_;
}

void CImageObject::Assign(Picture picture) {
    (void)Exchange(std::move(picture));
}

Picture CImageObject::Exchange(Picture picture) {
    std::lock_guard<std::mutex> g(lock_);
    std::swap(picture_, picture);
    planes_.clear();
    planesOut_ = false;
    return picture;
}

}  // namespace zrv::imaging
