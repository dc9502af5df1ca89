// Native sample loading: files from the cache folder, cascades from opencv-data.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../../bench/native/CascadeFiles.h"
#include "../../bench/native/JpegFile.h"
#include "../imaging/core/SampleLoader.h"

namespace zrv::imaging::testing {

Picture loadSample(const std::string& name) {
    const char* env = std::getenv("ZRV_SAMPLES");
    const std::string dir = env ? env : ZRV_DEFAULT_SAMPLES;
    return bench::readPictureFile(dir + "/" + name);
}

FaceFinder& sharedFaceFinder() {
    static const bench::CascadeTexts texts = bench::loadCascades();
    static FaceFinder finder(texts.view());
    return finder;
}

}  // namespace zrv::imaging::testing
