#pragma once
// The cascade texts as the library embeds them, read from the installed opencv-data files, and
// the eye-contour network and face mesh the build converted.
#include <string>

#include "core/FaceFinder.h"

namespace zrv::bench {

struct CascadeTexts {
    std::string face, eye, glassesEye, secondFace, eyeNet, faceMesh;
    imaging::FaceFinderTexts view() const { return {face, eye, glassesEye, secondFace, eyeNet, faceMesh}; }
};

// Cascades from $ZRV_CASCADE_DIR or /usr/share/opencv4; the networks from $ZRV_EYE_NET and
// $ZRV_FACE_MESH (a path, or empty for none) or the build's.
CascadeTexts loadCascades();

}  // namespace zrv::bench
