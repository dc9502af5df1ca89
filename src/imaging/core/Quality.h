#pragma once
// Portrait quality measures on a 0–10 scale (10 best), after the ideas of ISO/IEC 29794-5:
// the face region's luminance level and spread, its sharpness, and where the eyes sit.
// The formulas are given in docs/imaging.md.
#include <cstdint>

#include "EyePair.h"
#include "Picture.h"

namespace zrv::imaging {

enum MeasureSelector : std::uint32_t {
    kMeasureFaceness = 256,
    kMeasureContrast = 512,
    kMeasureTexture = 1024,
    kMeasureCentring = 2048,
    kMeasureExposure = 0x80000,
};

// The face region the measures look at: a box around the eyes, eye distance d, from 1 d left
// of the first eye to 1 d right of the second, 0.6 d above the eye line to 1.6 d below it.
struct FaceRegion {
    int left, top, right, bottom;  // inclusive, clipped to the picture
    bool empty() const { return right < left || bottom < top; }
};
FaceRegion faceRegionOf(const Picture& picture, const EyePair& eyes);

double measureExposure(const Picture& picture, const EyePair& eyes);
double measureContrast(const Picture& picture, const EyePair& eyes);
double measureTexture(const Picture& picture, const EyePair& eyes);
double measureCentring(const Picture& picture, const EyePair& eyes);
double measureCentring(int width, int height, const EyePair& eyes);  // the same from the size

}  // namespace zrv::imaging
