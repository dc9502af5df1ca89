// Native sample loading: files from the cache folder, cascades from opencv-data.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../../bench/native/CascadeFiles.h"
#include "../../bench/native/JpegFile.h"
#include "../imaging/core/SampleLoader.h"

namespace zrv::imaging::testing {

// ZRV_SAMPLES is read on each call and replaces the default folder whenever it is set, even to an
// empty value.
Picture loadSample(const std::string& name) {
    const char* env = std::getenv("ZRV_SAMPLES");
    const std::string dir = env ? env : ZRV_DEFAULT_SAMPLES;
    return bench::readPictureFile(dir + "/" + name);
}

// Loaded on the first call and kept until the program ends, so the view returned stays backed by
// live texts.
FaceFinderTexts sampleCascades() {
    static const bench::CascadeTexts texts = bench::loadCascades();
    return texts.view();
}

// Built once on first use; callers share the same instance and any state it keeps.
FaceFinder& sharedFaceFinder() {
    static FaceFinder finder(sampleCascades());
    return finder;
}

}  // namespace zrv::imaging::testing
