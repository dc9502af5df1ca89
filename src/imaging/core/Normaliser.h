#pragma once
// Cutting a portrait out of a still: the eye-based normalisation, the ISO token and the
// two-point map. All three are similarity transforms read bilinearly (Geometry.h).
#include <cstdint>

#include "EyePair.h"
#include "Geometry.h"
#include "Picture.h"

namespace zrv::imaging {

// Why a normalisation failed (one bit) or what it had to accept (several bits, on success).
enum NormaliseProblem : std::uint32_t {
    kProblemNoEyes = 1u << 0,            // eye pair missing or both eyes on one point
    kProblemEyesTooClose = 1u << 1,      // fewer than kMinEyeDistance pixels apart
    kProblemEyesTooFarApart = 1u << 2,   // more than 0.6 of the still's width apart
    kProblemFirstEyeOutside = 1u << 3,   // first eye not on the still
    kProblemSecondEyeOutside = 1u << 4,  // second eye not on the still
    kProblemEyesSwapped = 1u << 5,       // first eye not left of the second
    kProblemHeadRolled = 1u << 6,        // eye line more than kMaxRollDegrees from level
    kProblemResolutionTooLow = 1u << 7,  // the still would be enlarged beyond the attempt's limit
    kProblemOffLeft = 1u << 8,           // output runs off the still's left edge
    kProblemOffRight = 1u << 9,
    kProblemOffTop = 1u << 10,
    kProblemOffBottom = 1u << 11,
    kProblemBadOutputSize = 1u << 12,
    kProblemBadDepth = 1u << 13,         // bits per pixel neither 8 nor 24
    kProblemEmptyStill = 1u << 14,
    kProblemBadScale = 1u << 15,         // eye distance from scale value and eye width not usable
    kProblemBadMode = 1u << 16,
    kProblemBadEyeLineSplit = 1u << 17,  // SetOption (a, b) with an eye line outside 20–80 %
    kProblemOutOfMemory = 1u << 24,
    kProblemMostlyFill = 1u << 25,       // less than half of the output would show the still
    kProblemInternal = 1u << 28,
    kProblemOptionsMissing = 1u << 29,   // mode −1 without SetOption
};

// Placement options an image keeps for its normalisations (SetOption).
struct NormaliseOptions {
    bool set = false;        // any SetOption call made
    bool fitToStill = false; // SetOption (1)
    int splitAbove = 45;     // SetOption (45, 55): eye line 45 : 55 down the height
    int splitBelow = 55;
};

struct NormaliseRequest {
    int width = 0, height = 0, bitsPerPixel = 24;
    int scaleValue = 150;     // outer-eye-corner span in output pixels
    EyePair sourceEyes;
    int eyeWidth = 30;        // one eye's width in output pixels; eye distance = scaleValue − eyeWidth
    float rollOffsetDegrees = 0.0f;  // turn added after levelling the eyes
    int fillMode = 1;         // 0 black, any other the still's border continued
    int attempt = 0;          // 0 strict, 1 lenient
    int tolerance[4] = {0, 0, 0, 0};  // fill pixels tolerated at left, top, right, bottom (attempt 0)
    int mode = 0;             // 0 ISO full-frontal placement, −1 placement from the options
};

struct NormaliseResult {
    Picture picture;
    EyePair targetEyes;
    std::uint32_t problems = 0;
    bool ok = false;
};

constexpr int kMinEyeDistance = 8;
constexpr double kMaxRollDegrees = 30.0;
constexpr double kMaxEnlargement[2] = {1.5, 4.0};  // by attempt

// Each also over a still source (Geometry.h): a still kept as JPEG is decoded only where and
// at the scale the output reads it.
NormaliseResult normalise(const StillSource& still, const NormaliseRequest& request,
                          const NormaliseOptions& options);
NormaliseResult normalise(const Picture& still, const NormaliseRequest& request,
                          const NormaliseOptions& options);

// ISO/IEC 19794-5 token: 4e × trunc(16e/3) with the eyes at tokenEyes(e).
struct TokenResult {
    Picture picture;
    EyePair targetEyes;
    bool ok = false;
};
EyePair tokenEyes(int eyeDistance);
TokenResult makeToken(const Picture& still, int bitsPerPixel, int eyeDistance, const EyePair& eyes);
TokenResult makeToken(const StillSource& still, int bitsPerPixel, int eyeDistance, const EyePair& eyes);

// A width × height picture showing the still so that s1 lands on d1 and s2 on d2. This and the
// token continue the still's border where they run past it, as fill mode 1 does.
Picture mapTwoPoints(const Picture& still, int width, int height, int bitsPerPixel, PointF s1,
                     PointF s2, PointF d1, PointF d2);
Picture mapTwoPoints(const StillSource& still, int width, int height, int bitsPerPixel, PointF s1,
                     PointF s2, PointF d1, PointF d2);

// The still at another depth (24 ↔ 8), unchanged when the depth already matches.
Picture withDepth(const Picture& p, int bitsPerPixel);

}  // namespace zrv::imaging
