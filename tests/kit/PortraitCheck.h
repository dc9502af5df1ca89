#pragma once
// What the kit's tests ask of a portrait a host saved: that it decodes, its size, and that the
// face engine finds its eyes where the delivery said they are.

#include <string>

#include "FaceEngine.h"
#include "ImageObject.h"

namespace zrvtest {

struct DecodedPicture {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
};

DecodedPicture DecodeFile(const std::wstring& path);

// The eyes the face engine finds in the picture at `path`, and how far each lies from the
// announced ones, as a fraction of the announced eye distance (the larger of the two).
struct EyeCheck {
    bool found = false;
    zrv::imaging::CEyePair eyes;
    double worstShare = 1e9;
};
EyeCheck CheckEyes(const std::wstring& path, int x1, int y1, int x2, int y2);

}  // namespace zrvtest
