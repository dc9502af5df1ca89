#pragma once
// The quality boxes and the face engine's measures shown in them. The live group's three
// boxes come first, then the still group's six, whose values the host receives in this order
// as an output picture's measures.

#include <cstdint>

namespace capture {

// Face-engine selectors.
constexpr uint32_t kFacenessSelector = 256;
constexpr uint32_t kContrastSelector = 512;
constexpr uint32_t kTextureSelector = 1024;
constexpr uint32_t kCentringSelector = 2048;
constexpr uint32_t kExposureSelector = 0x80000;

constexpr int kLiveMeasures = 3;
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
