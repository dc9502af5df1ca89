#include "capture/FrontalOutput.h"

#include "capture/OutputFormats.h"

using zrv::imaging::CEyePair;
using zrv::imaging::CImageObject;
using zrv::imaging::PixelBuffer;
using zrv::imaging::PointF;

namespace capture {

namespace {

constexpr int kEyeWidth = 30;
constexpr float kRollOffset = 0.0f;
constexpr int kFillFromBorder = 1;  // what lies off the still continues its border

FrontalOutcome Normalise(const OutputFormat& f, CImageObject& still, const CEyePair& sourceEyes,
                         CImageObject& output, CEyePair& outputEyes) {
    const int bpp = still.BitsPerPixel();
    CEyePair target;
    if (f.setOptions) {
        still.SetOption(1);
        still.SetOption(45, 55);
    }
    PixelBuffer pixels;
    FrontalOutcome outcome;
    bool success = false;
    for (int attempt = 0; attempt < 2 && !success; ++attempt) {
        outcome.problem = 0;
        still.Normalise(pixels, target, f.width, f.height, bpp, f.scaleValue, sourceEyes, kEyeWidth, kRollOffset,
                        kFillFromBorder, attempt, 0, 0, 0, 0, f.mode, outcome.problem, success);
    }
    outputEyes.SetEyes(target.X1(), target.Y1(), target.X2(), target.Y2());
    if (!success) {
        outcome.normalisationFailed = true;
        return outcome;
    }
    output.LoadPixels(pixels, f.width, f.height, bpp);
    outcome.made = true;
    return outcome;
}

FrontalOutcome Token(const OutputFormat& f, CImageObject& still, const CEyePair& sourceEyes, CImageObject& output,
                     CEyePair& outputEyes) {
    FrontalOutcome outcome;
    outcome.made = still.MakeToken(output, still.BitsPerPixel(), f.tokenEyeDistance, sourceEyes);
    int32_t eyes[4];
    TokenEyes(f.tokenEyeDistance, eyes);
    outputEyes.SetEyes(eyes[0], eyes[1], eyes[2], eyes[3]);
    return outcome;
}

FrontalOutcome TwoPoint(const OutputFormat& f, CImageObject& still, const CEyePair& sourceEyes,
                        CImageObject& output, CEyePair& outputEyes) {
    const int32_t* d = kTwoPointEyes;
    PixelBuffer pixels;
    const int bpp = still.BitsPerPixel();
    FrontalOutcome outcome;
    outcome.made = still.MapTwoPoints(
        f.width, f.height, bpp, PointF{double(sourceEyes.X1()), double(sourceEyes.Y1())},
        PointF{double(sourceEyes.X2()), double(sourceEyes.Y2())}, PointF{double(d[0]), double(d[1])},
        PointF{double(d[2]), double(d[3])}, pixels);
    if (outcome.made) {
        outputEyes.SetEyes(d[0], d[1], d[2], d[3]);
        output.LoadPixels(pixels, f.width, f.height, bpp);
    } else {
        outputEyes.SetEyes(0, 0, 0, 0);
    }
    return outcome;
}

}  // namespace

FrontalOutcome MakeFrontalOutput(int outputFormat, CImageObject& still, const CEyePair& sourceEyes,
                                 CImageObject& output, CEyePair& outputEyes) {
    const OutputFormat* f = FindOutputFormat(outputFormat);
    if (!f) return {};
    switch (f->method) {
        case FrontalMethod::Normalise: return Normalise(*f, still, sourceEyes, output, outputEyes);
        case FrontalMethod::Token: return Token(*f, still, sourceEyes, output, outputEyes);
        case FrontalMethod::TwoPoint: return TwoPoint(*f, still, sourceEyes, output, outputEyes);
        case FrontalMethod::Copy: {
            outputEyes.SetEyes(sourceEyes.X1(), sourceEyes.Y1(), sourceEyes.X2(), sourceEyes.Y2());
            output.CopyFrom(still);
            FrontalOutcome outcome;
            outcome.made = true;
            return outcome;
        }
    }
    return {};
}

}  // namespace capture
