#pragma once
// Sample pictures and cascades for the tests, loaded the way each build can: natively from the
// files, on Windows through the library's image object and resources.
#include <string>

#include "core/FaceFinder.h"
#include <cstdint>
#include <vector>
#include "core/Picture.h"

namespace zrv::imaging::testing {
Picture loadSample(const std::string& name);  // from the sample folder; throws if missing
FaceFinderTexts sampleCascades();  // the cascades the shared finder is made of
FaceFinder& sharedFaceFinder();
}
