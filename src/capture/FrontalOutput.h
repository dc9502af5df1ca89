#pragma once
// Making the frontal output picture from the still and the eyes in it, by the method of the
// output format.

#include <cstdint>

#include "ImageObject.h"

namespace capture {

struct FrontalOutcome {
    bool made = false;
    // Normalise formats only: both attempts failed, and the problem code of the second.
    bool normalisationFailed = false;
    uint32_t problem = 0;
};

// Puts the output picture into `output` and its eyes into `outputEyes`. Codes without a
// frontal method change nothing and make nothing. Imaging errors propagate.
FrontalOutcome MakeFrontalOutput(int outputFormat, zrv::imaging::CImageObject& still,
                                 const zrv::imaging::CEyePair& sourceEyes,
                                 zrv::imaging::CImageObject& output, zrv::imaging::CEyePair& outputEyes);

}  // namespace capture
