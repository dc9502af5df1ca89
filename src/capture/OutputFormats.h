#pragma once
// The output formats of the capture dialog (size, shape and how a frontal portrait is made),
// and the message entries the capture sequence shows.

#include <cstdint>

namespace capture {

enum class FrontalMethod {
    Normalise,  // eye-based normalisation to the format's size
    Token,      // a token picture with a fixed eye distance
    TwoPoint,   // the eyes mapped onto two fixed points
    Copy,       // the whole still
};

struct OutputFormat {
    int code;
    int width, height;  // 0 for the still's own size
    float aspect;       // height over width, as the cropping keys name it
    FrontalMethod method;
    int scaleValue;        // Normalise
    int mode;              // Normalise
    bool setOptions;       // Normalise: SetOption (1) and (45, 55) first
    int tokenEyeDistance;  // Token
};

// The format of a code; null for codes outside 0-8 and 100.
const OutputFormat* FindOutputFormat(int code);
// Aspect value of the cropping region for a code: the format's, 1.3333334 for any other code.
float RegionAspect(int code);

// The eyes of a token picture with eye distance e: (3/8 w, 0.6 w, 5/8 w - 1, 0.6 w), w = 4e.
void TokenEyes(int eyeDistance, int32_t eyes[4]);

// Target eyes of the two-point format.
constexpr int32_t kTwoPointEyes[4] = {120, 140, 180, 140};

// Message entries (the line shows interface string 601 + entry).
namespace message {
constexpr int kSecondEye = 1;
constexpr int kAcceptManual = 2;
constexpr int kBackgroundWarning = 3;  // always empty
constexpr int kCaptureInitiated = 4;
constexpr int kCaptured = 5;
constexpr int kNoFace = 6;
constexpr int kAdjustRegion = 7;
constexpr int kUploading = 8;
constexpr int kHeadTilted = 9;
constexpr int kSquarePlain = 10;
constexpr int kSquareDark = 13;
constexpr int kSquareColoured = 14;
}  // namespace message

// The message entry of a normalisation problem code (entries 15-36); 0 when the code is not
// exactly one of the known problems.
int MessageEntryForProblem(uint32_t problem);

}  // namespace capture
