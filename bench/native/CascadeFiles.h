#pragma once
// The cascade texts as the library embeds them, read from the installed opencv-data files.
#include <string>

#include "core/FaceFinder.h"

namespace zrv::bench {

struct CascadeTexts {
    std::string face, eye, glassesEye, secondFace;
    imaging::FaceFinderTexts view() const { return {face, eye, glassesEye, secondFace}; }
};

CascadeTexts loadCascades();  // from $ZRV_CASCADE_DIR or /usr/share/opencv4

}  // namespace zrv::bench
