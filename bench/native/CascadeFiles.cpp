#include "CascadeFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "../../src/imaging/core/CascadeNames.h"

namespace zrv::bench {

namespace {
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

CascadeTexts loadCascades() {
    const char* env = std::getenv("ZRV_CASCADE_DIR");
    const std::string dir = env ? env : "/usr/share/opencv4";
    CascadeTexts t;
    t.face = slurp(dir + "/" + imaging::kFaceCascadeFile);
    t.eye = slurp(dir + "/" + imaging::kEyeCascadeFile);
    t.glassesEye = slurp(dir + "/" + imaging::kGlassesEyeCascadeFile);
    t.secondFace = slurp(dir + "/" + imaging::kSecondFaceCascadeFile);
    const char* net = std::getenv("ZRV_EYE_NET");
    const std::string netPath = net ? net : ZRV_EYE_NET_FILE;
    if (!netPath.empty())
        t.eyeNet = slurp(netPath);
    const char* mesh = std::getenv("ZRV_FACE_MESH");
    const std::string meshPath = mesh ? mesh : ZRV_FACE_MESH_FILE;
    if (!meshPath.empty())
        t.faceMesh = slurp(meshPath);
    return t;
}

}  // namespace zrv::bench
