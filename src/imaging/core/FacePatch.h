#pragma once
// The face patch the eye search works on: a face box resampled to one width (plus a margin),
// so the eyes are searched at one scale whatever the picture's size; and the iris centre on it.
#include "Cascade.h"
#include "Geometry.h"
#include "Picture.h"

namespace zrv::imaging {

constexpr double kPatchMargin = 0.15;  // of the face width, on every side

struct FacePatch {
    Picture grey;  // patchSide(patchFace) square
    Similarity patchToPicture;
};

inline int patchSide(int patchFace) { return patchFace + 2 * static_cast<int>(kPatchMargin * patchFace); }

// The patch of `face` (picture pixels) at `patchFace` wide. The live one reads only the part
// of the frame it covers; the two differ by rounding only.
FacePatch facePatch(const Picture& picture, const Rect& face, int patchFace);
// With `needed` (patch pixels), only that part is made, each pixel as in the whole patch; the
// rest is grey.
FacePatch liveFacePatch(const Picture& picture, const Rect& face, int patchFace, const OutputPart* needed = nullptr);

// The centre of the dark iris near `guess` on the grey `g`, within about `radius`; `pull`
// weighs nearness to the guess.
PointF refineCentre(const Picture& g, PointF guess, double radius, double pull);

}  // namespace zrv::imaging
