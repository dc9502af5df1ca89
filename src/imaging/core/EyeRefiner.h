#pragma once
// The last step of the eye search: a cascade of linear regressions (supervised descent) that
// moves an eye pair onto the centres of the eye openings, the points the photographs' eyes are
// measured from (the mean of the corners and lids, not the pupil).
//
// Each step levels the picture on the current pair into a small patch with the eyes at fixed
// places and a fixed distance, describes the surroundings of each eye by histograms of
// gradient orientation and the mean grey of a grid of cells, and adds to each eye the offset
// that a linear map of those descriptions gives. The eye on the picture's right is described on
// the mirrored patch, so one map serves both eyes; its input is the eye's own description
// followed by the other eye's, so an eye that cannot be seen (dark glasses, a patch) is placed
// from its partner. The maps are fitted offline (bench/native/TrainEyeRefiner.cpp) and
// compiled in (EyeRefinerModel.inc).
#include <vector>

#include "Geometry.h"
#include "Picture.h"

namespace zrv::imaging {

namespace eye_refiner {

constexpr int kEyeDistance = 48;                 // in patch pixels
constexpr int kPatchWidth = kEyeDistance + 43;  // 91: the eyes at 21 and 69, mirror images
constexpr int kPatchHeight = 42;  // just the two windows and the pixels around them
constexpr int kEyeX = (kPatchWidth - 1 - kEyeDistance) / 2;  // 21
constexpr int kEyeY = 21;
constexpr int kCellW = 8, kCellH = 8;
constexpr int kCellsX = 5, kCellsY = 5;  // a 40 × 40 window, the eye at its middle
constexpr int kBins = 8;                 // orientations over the full turn (dark-to-light matters)
constexpr int kEyeFeatures = kCellsX * kCellsY * (kBins + 1);
constexpr int kFeatures = 2 * kEyeFeatures + 1;  // own eye, other eye, constant

// The patch levelled on an eye pair (picture pixels), grey, and the map from patch to picture.
struct LevelledPatch {
    Picture grey;      // kPatchWidth × kPatchHeight
    Picture mirrored;  // the same, left for right
    Similarity toPicture;
};
LevelledPatch levelledPatch(const Picture& picture, PointF left, PointF right);

// The regression input for the eye on the patch's left (of `grey`): its own cells and the other
// eye's (seen mirrored on `other`, so both are described as left eyes).
void describe(const Picture& grey, const Picture& other, float* out);

}  // namespace eye_refiner

// One fitted map per step: kFeatures × 2 (offsets in x and y, in patch pixels), feature-major.
struct EyeRefinerModel {
    std::vector<std::vector<float>> steps;
    double blend = 1.0;  // the share of the way to the map's estimate the engine moves an eye
};

class EyeRefiner {
public:
    EyeRefiner();  // the compiled-in model
    explicit EyeRefiner(EyeRefinerModel model) : model_(std::move(model)) {}

    // Moves `left` and `right` (picture pixels, left the eye on the picture's left); `steps`
    // (if not negative) limits the number of steps applied; `first` skips the first steps.
    void refine(const Picture& picture, PointF& left, PointF& right, int steps = -1, int first = 0) const;
    int stepCount() const { return static_cast<int>(model_.steps.size()); }
    double blend() const { return model_.blend; }
    const EyeRefinerModel& model() const { return model_; }

    // One step's offsets (patch pixels) for the eye on the left of `grey` (see describe).
    static PointF offset(const std::vector<float>& map, const float* features);

private:
    EyeRefinerModel model_;
};

}  // namespace zrv::imaging
