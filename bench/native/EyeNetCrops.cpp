// Cuts eye or face crops from sample pictures the way the face engine cuts them and writes the
// models' input tensors (floats, one crop after the other): the reference runtime's input for
// scripts/dev/eye-net-reference.sh. SIZE: the crop's pixels across (64, the eye-contour
// model's, unless given; 192 for the face mesh).
//   zrv_eye_net_crops SAMPLE_DIR OUT.f32 NAME,CX,CY,SIDE,ANGLE,MIRRORED[,SIZE] ...
#include <cstdio>
#include <sstream>
#include <string>

#include "JpegFile.h"
#include "core/EyeNet.h"

using namespace zrv::imaging;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SAMPLE_DIR OUT.f32 NAME,CX,CY,SIDE,ANGLE,MIRRORED[,SIZE] ...\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 1;
    for (int i = 3; i < argc; ++i) {
        std::string spec = argv[i];
        for (char& c : spec)
            if (c == ',')
                c = ' ';
        std::istringstream in(spec);
        std::string name;
        eye_net::EyeCrop crop;
        int mirrored = 0;
        int size = eye_net::kCropSize;
        const bool read = static_cast<bool>(in >> name >> crop.centre.x >> crop.centre.y >> crop.side >> crop.angle >> mirrored);
        if (read && !(in >> std::ws).eof() && !(in >> size))
            size = 0;
        crop.size = size;
        if (!read || size <= 0) {
            std::fprintf(stderr, "bad crop: %s\n", argv[i]);
            return 2;
        }
        crop.mirrored = mirrored != 0;
        const Picture picture = zrv::bench::readPictureFile(std::string(argv[1]) + "/" + name);
        const std::vector<float> input = eye_net::cropInput(picture, crop);
        std::fwrite(input.data(), sizeof(float), input.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
