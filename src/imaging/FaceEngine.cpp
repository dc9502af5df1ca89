#include "FaceEngine.h"

#include <windows.h>

#include <string_view>

#include "core/Quality.h"

namespace zrv::imaging {

namespace {

// The module this code is linked into: the library, or a test program that embeds the same
// resources.
HMODULE ownModule() {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownModule), &m);
    return m;
}

std::string_view resourceText(int id) {
    const HMODULE m = ownModule();
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL h = r ? LoadResource(m, r) : nullptr;
    const void* p = h ? LockResource(h) : nullptr;
    if (!p)
        throw ImagingError("face engine resource " + std::to_string(id) + " missing");
    return {static_cast<const char*>(p), SizeofResource(m, r)};
}

}  // namespace

FaceFinderTexts embeddedCascades() {
    return {resourceText(kIdFaceCascade), resourceText(kIdEyeCascade), resourceText(kIdGlassesEyeCascade),
            resourceText(kIdSecondFaceCascade), resourceText(kIdEyeNet), resourceText(kIdFaceMesh)};
}

CFaceEngine::CFaceEngine() : finder_(std::make_unique<FaceFinder>(embeddedCascades())) {
    // A process held to one processor (by the host or the system) gains nothing from a second
    // thread for a still's eyes and pays for starting it.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        int processors = 0;
        for (; process; process &= process - 1)
            ++processors;
        finder_->setEyesSideBySide(processors > 1);
    }
}

void CFaceEngine::SetParameter(int id, int value) {
    std::lock_guard<std::mutex> g(lock_);
    finder_->setParameter(id, value);
}

namespace {

EyePair scaledDown(const EyePair& e, int by) {
    if (by == 1)
        return e;
    EyePair s = e;
    s.x1 = e.x1 / by, s.y1 = e.y1 / by, s.x2 = e.x2 / by, s.y2 = e.y2 / by;
    return s;
}

}  // namespace

// The picture is searched in place under the image's lock (the image's lock is always taken
// before the engine's, never the other way round): copying a still would cost more than
// searching it. A still kept as JPEG is searched on its reduced picture (a quarter of an
// 18-Mpx still's width still holds the face at several times the eye search's own scale).
bool CFaceEngine::FindFace(const CImageObject& image, CEyePair& eyes) {
    EyePair e;
    const bool found = image.InspectScaled([&](const Picture& p, int by) {
        std::lock_guard<std::mutex> g(lock_);
        const bool f = finder_->findStill(p, e);
        if (f)
            e = jpeg::StillJpeg::onWhole(e, by);
        return f;
    });
    eyes.CopyFrom(e);
    return found;
}

bool CFaceEngine::FindFaceLive(const CImageObject& image, CEyePair& eyes, double* faceness) {
    EyePair e;
    const bool found = image.Inspect([&](const Picture& p) {
        std::lock_guard<std::mutex> g(lock_);
        return finder_->findLive(p, e, faceness);
    });
    eyes.CopyFrom(e);
    return found;
}

// Measured in place, as for FindFace: the live measures run on every frame.
double CFaceEngine::Measure(const CImageObject& image, const CEyePair& eyesOnImage, std::uint32_t selector) {
    const int width = image.Width(), height = image.Height();
    return image.InspectScaled([&](const Picture& p, int by) -> double {
        // Centring is geometry only: on the image's own size, exactly.
        if (selector == kMeasureCentring && by > 1)
            return measureCentring(width, height, eyesOnImage);
        const EyePair eyes = scaledDown(eyesOnImage, by);
        switch (selector) {
        case kMeasureFaceness: {
            std::lock_guard<std::mutex> g(lock_);
            return finder_->faceness(p, eyes);
        }
        case kMeasureContrast: return measureContrast(p, eyes);
        case kMeasureTexture: return measureTexture(p, eyes);
        case kMeasureCentring: return measureCentring(p, eyes);
        case kMeasureExposure: return measureExposure(p, eyes);
        default: return 0;
        }
    });
}

}  // namespace zrv::imaging
