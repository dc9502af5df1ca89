#include "ImageObject.h"

#include <cstring>

#include "WicCodec.h"

namespace zrv::imaging {

namespace {
PixelBuffer bufferOf(const Picture& p) { return PixelBuffer(p.data(), p.data() + p.byteSize()); }

// The source a warp reads: the still kept as JPEG, else the picture.
template <class Work>
auto withSource(const std::shared_ptr<const jpeg::StillJpeg>& still, const Picture& picture, Work&& work) {
    if (still)
        return work(static_cast<const StillSource&>(*still));
    const PictureSource whole(picture);
    return work(static_cast<const StillSource&>(whole));
}
// The still being handed over (CHandedStill), at most one.
std::mutex g_handedLock;
std::shared_ptr<const jpeg::StillJpeg> g_handed;

// The handed still when `data` holds exactly its bytes.
std::shared_ptr<const jpeg::StillJpeg> handedStillFor(const std::uint8_t* data, std::size_t length) {
    std::lock_guard<std::mutex> g(g_handedLock);
    if (!g_handed || g_handed->bytes().size() != length)
        return nullptr;
    const std::uint8_t* own = g_handed->bytes().data();
    if (own != data && std::memcmp(own, data, length) != 0)
        return nullptr;
    return g_handed;
}
}  // namespace

CHandedStill::CHandedStill(const void* bytes, std::size_t length, int quality, int turns) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    if (data && jpeg::looksLikeJpeg(data, length))
        still_ = jpeg::StillJpeg::reencoded(data, length, quality, Picture::kMaxStillPixels, turns);
    if (!still_) {
        CImageObject picture;
        picture.ReadMemory(bytes, length);
        picture.Turn(turns);
        plain_ = picture.ExportJpeg(quality);
        return;
    }
    std::lock_guard<std::mutex> g(g_handedLock);
    g_handed = still_;
}

CHandedStill::~CHandedStill() {
    std::lock_guard<std::mutex> g(g_handedLock);
    if (still_ && g_handed == still_)
        g_handed.reset();
}

const std::uint8_t* CHandedStill::Data() const { return still_ ? still_->bytes().data() : plain_.data(); }

std::size_t CHandedStill::Size() const { return still_ ? still_->bytes().size() : plain_.size(); }

bool CImageObject::ReadMemory(const void* bytes, std::size_t length) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    if (data && jpeg::looksLikeJpeg(data, length)) {
        std::shared_ptr<const jpeg::StillJpeg> still = handedStillFor(data, length);
        if (!still)
            still = jpeg::StillJpeg::keep(data, length);
        if (still) {
            std::lock_guard<std::mutex> g(lock_);
            picture_ = Picture();
            still_ = std::move(still);
            exportedAt_ = 0;
            planes_.clear();
            planesOut_ = false;
            return true;
        }
    }
    Picture decoded = decodePicture(data, length);
    Assign(std::move(decoded));
    return true;
}

bool CImageObject::ReadMemoryForExport(const void* bytes, std::size_t length, int quality, int turns) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    std::shared_ptr<const jpeg::StillJpeg> still;
    if (data && jpeg::looksLikeJpeg(data, length))
        still = jpeg::StillJpeg::reencoded(data, length, quality, Picture::kMaxStillPixels, turns);
    if (!still) {
        ReadMemory(bytes, length);
        Turn(turns);
        return true;
    }
    std::lock_guard<std::mutex> g(lock_);
    picture_ = Picture();
    still_ = std::move(still);
    exportedAt_ = jpeg::clampQuality(quality);
    planes_.clear();
    planesOut_ = false;
    return true;
}

bool CImageObject::ReadMemoryReusing(const void* bytes, std::size_t length, Picture spare,
                                     const jpeg::DecodeOptions& options) {
    Picture decoded = decodePicture(static_cast<const std::uint8_t*>(bytes), length, options, &spare);
    Assign(std::move(decoded));
    return true;
}

std::vector<std::uint8_t> CImageObject::ExportJpeg(int quality) const {
    std::shared_ptr<const jpeg::StillJpeg> still;
    {
        std::lock_guard<std::mutex> g(lock_);
        still = still_;
        if (still && exportedAt_ == jpeg::clampQuality(quality))
            return still->bytes();
    }
    // A still kept as JPEG goes from its decoder to the encoder a few rows at a time: the same
    // bytes as from its whole picture, without the picture.
    if (still)
        return jpeg::reencode(still->bytes().data(), still->bytes().size(), quality);
    // Encoded in place: a still would otherwise be copied (54 MB) only to be read once.
    return Inspect([&](const Picture& p) { return encodeJpeg(p, quality); });
}

std::shared_ptr<const std::vector<std::uint8_t>> CImageObject::ReadBytes() const {
    std::lock_guard<std::mutex> g(lock_);
    if (!still_ || exportedAt_ != 0)
        return nullptr;
    return std::shared_ptr<const std::vector<std::uint8_t>>(still_, &still_->bytes());
}

int CImageObject::Width() const {
    std::lock_guard<std::mutex> g(lock_);
    return still_ ? still_->width() : picture_.width();
}

int CImageObject::Height() const {
    std::lock_guard<std::mutex> g(lock_);
    return still_ ? still_->height() : picture_.height();
}

int CImageObject::BitsPerPixel() const {
    std::lock_guard<std::mutex> g(lock_);
    return still_ ? still_->bitsPerPixel() : picture_.bitsPerPixel();
}

int CImageObject::ReducedBy() const {
    std::lock_guard<std::mutex> g(lock_);
    return still_ ? still_->shownBy() : 1;
}

void CImageObject::decodeWhole() {
    if (!still_)
        return;
    picture_ = still_->decodeWhole();
    still_.reset();
    exportedAt_ = 0;
}

void CImageObject::QuarterTurn(bool clockwise) { Turn(clockwise ? 1 : 3); }

void CImageObject::Turn(int quarterTurnsClockwise) {
    (void)TurnReusing(quarterTurnsClockwise, {});
}

Picture CImageObject::TurnReusing(int quarterTurnsClockwise, Picture spare) {
    if (((quarterTurnsClockwise % 4) + 4) % 4 == 0)
        return spare;
    std::lock_guard<std::mutex> g(lock_);
    decodeWhole();
    picture_.turnInto(spare, quarterTurnsClockwise);
    std::swap(picture_, spare);
    return spare;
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
    std::shared_ptr<const jpeg::StillJpeg> still;
    int exportedAt = 0;
    {
        std::lock_guard<std::mutex> g(other.lock_);
        still = other.still_;
        exportedAt = other.exportedAt_;
    }
    if (still) {
        // The kept still is shared, not decoded.
        std::lock_guard<std::mutex> g(lock_);
        picture_ = Picture();
        still_ = std::move(still);
        exportedAt_ = exportedAt;
        planes_.clear();
        planesOut_ = false;
        return;
    }
    Assign(other.Snapshot());
}

std::uint8_t* CImageObject::ReadPlanes() {
    if (planesOut_)
        ReturnPlanes();
    std::lock_guard<std::mutex> g(lock_);
    decodeWhole();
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
        pixels = bufferOf(withSource(still_, picture_, [&](const StillSource& src) {
            return mapTwoPoints(src, width, height, bitsPerPixel, s1, s2, d1, d2);
        }));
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
        r = withSource(still_, picture_,
                       [&](const StillSource& src) { return makeToken(src, bitsPerPixel, eyeDistance, eyes); });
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
        r = withSource(still_, picture_, [&](const StillSource& src) { return normalise(src, q, options_); });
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
    return still_ ? still_->decodeWhole() : picture_;
}

void CImageObject::Assign(Picture picture) {
    (void)Exchange(std::move(picture));
}

Picture CImageObject::Exchange(Picture picture) {
    std::lock_guard<std::mutex> g(lock_);
    std::swap(picture_, picture);
    still_.reset();
    exportedAt_ = 0;
    planes_.clear();
    planesOut_ = false;
    return picture;
}

}  // namespace zrv::imaging
