// Sample loading under Windows: through the library's own image object (WIC) and the cascades
// embedded in this test program exactly as in the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "FaceEngine.h"
#include "ImageObject.h"
#include "SampleLoader.h"

namespace zrv::imaging::testing {

std::vector<std::uint8_t> readSampleBytes(const std::string& name) {
    const char* dir = std::getenv("ZRV_SAMPLE_DIR");
    const std::string path = std::string(dir ? dir : ".") + "\\" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ImagingError("sample picture missing: " + path + " (scripts/setup.sh fetches it)");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Picture loadSample(const std::string& name) {
    const std::vector<std::uint8_t> bytes = readSampleBytes(name);
    CImageObject image;
    image.ReadMemory(bytes.data(), bytes.size());
    return image.Snapshot();
}

FaceFinderTexts sampleCascades() { return embeddedCascades(); }

FaceFinder& sharedFaceFinder() {
    static FaceFinder finder(sampleCascades());
    return finder;
}

}  // namespace zrv::imaging::testing
