#pragma once
// The quality boxes (the face engine's measures shown in them: zrv::imaging::MeasureSelector). The live group's three
// boxes come first, then the still group's six, whose values the host receives in this order
// as an output picture's measures.

#include <cstdint>

#include "camera/CameraDialogLink.h"

namespace capture {

// The live group is the camera's (CameraDialogLink::kLiveMeasureGroup).
constexpr int kLiveMeasures = CameraDialogLink::kLiveMeasures;
constexpr int kStillMeasures = 6;
constexpr int kQualityBoxes = kLiveMeasures + kStillMeasures;
constexpr int kFirstStillBox = kLiveMeasures;

// The still group's measures by index within the group.
constexpr int kStillFaceness = 0;
constexpr int kStillExposure = 1;
constexpr int kStillContrast = 2;
constexpr int kStillTexture = 3;
constexpr int kStillCentring = 4;
constexpr int kStillResolution = 5;

}  // namespace capture
