#pragma once
// A small convolutional network run on the processor: the layer kinds of the eye-contour model
// the face engine embeds (convolutions with bias and optional PReLU, 3 × 3 depthwise
// convolutions, sums, PReLU, 2 × 2 max pooling, zero channels appended, concatenation), read
// from the file scripts/convert-eye-model.py makes of the model's graph. Tensors are height ×
// width × channels floats, row by row.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Geometry.h"
#include "Picture.h"

namespace zrv::imaging {

class EyeNet {
public:
    EyeNet() = default;  // empty: no layers
    // Throws ImagingError when `file` is not a network file this reader understands. The
    // weights are read where `file` lies, which must outlive the network (the embedded resource,
    // a file's text kept by the caller).
    explicit EyeNet(std::string_view file);

    bool empty() const { return layers_.empty(); }
    int inputHeight() const { return inH_; }
    int inputWidth() const { return inW_; }
    int inputChannels() const { return inC_; }
    int outputCount() const { return static_cast<int>(outputs_.size()); }
    int outputSize(int which) const;

    // Runs the layers output `which` needs on `input` (inputHeight × inputWidth ×
    // inputChannels floats) and leaves that output in `out`.
    void run(const float* input, int which, std::vector<float>& out) const;

    // The convolutions' sums run eight channels wide where the processor has AVX, else four;
    // the same floats either way. Held to four with false (a test of the narrow sums on a
    // processor that has AVX); true where it has none changes nothing.
    // The floats of tensor memory the network keeps between runs for the next ones.
    std::size_t keptFloats() const;
    bool wideSums() const { return wide_; }
    void setWideSums(bool wide);

private:
    struct Layer {
        std::int32_t kind, in0, in1;
        int h, w, c;
        int params[6];
        const float* floats;
        std::size_t floatCount;
    };
    struct Shape {
        int h, w, c;
    };
    Shape shapeOf(int tensor) const;

    // The tensors' memory runs leave for the next ones (one run's worth per run at a time).
    struct Memory {
        std::mutex lock;
        std::vector<std::vector<float>> spare;
        std::vector<float> patch, panel;
    };
    std::shared_ptr<Memory> memory_ = std::make_shared<Memory>();
    std::shared_ptr<const std::string> copy_;  // the file, when it does not lie at a float's alignment
    int inH_ = 0, inW_ = 0, inC_ = 0;
    bool wide_ = false;
    std::vector<Layer> layers_;
    std::vector<int> outputs_;
};

namespace eye_net {

// The eye-contour model's output 0: 71 points of the eye opening, the lids' folds and the brow,
// then 5 of the iris, x, y, z each, in crop pixels; output 1: the 71 points alone.
constexpr int kOutputAll = 0;
constexpr int kOutputContour = 1;
constexpr int kCropSize = 64;
constexpr int kContourPoints = 71;
// The eye opening: the first 16 contour points (the lower lid from corner to corner, then the
// upper lid back).
constexpr int kOpeningPoints = 16;

// What the model is shown of an eye: a square of `side` picture pixels around `centre`, turned
// by `angle` (radians, the eye line's roll) so that the eye is level, and mirrored left for
// right with `mirrored` (the model knows one eye; the other is shown as its mirror image).
struct EyeCrop {
    PointF centre;
    double side = 0;
    double angle = 0;
    bool mirrored = false;
    int size = kCropSize;  // crop pixels across

    // Crop pixels (x, y: 0 … size at the crop's edges) to picture pixels.
    PointF toPicture(double x, double y) const;
};

// The crop as the model takes it: size × size × 3 floats, red, green, blue, each
// from 0 to 1; each pixel the mean of up to kMaxSamples² points of the picture.
constexpr int kMaxSamples = 2;
std::vector<float> cropInput(const Picture& picture, const EyeCrop& crop);
// Rows rowBegin … rowEnd − 1 of that crop only, into `input` (the whole crop's floats): the
// rows of one crop can be cut on two threads.
void cropRows(const Picture& picture, const EyeCrop& crop, int rowBegin, int rowEnd, float* input);

}  // namespace eye_net

namespace face_mesh {

// The face mesh's output 0: 468 points of the face, x, y, z each, in crop pixels; output 1: the
// face flag (a sigmoid: the crop shows a face).
constexpr int kOutputMesh = 0;
constexpr int kOutputFlag = 1;
constexpr int kCropSize = 192;
constexpr int kOpeningPoints = 16;
// Each eye's opening in the mesh, the person's right eye (the picture's left) first.
constexpr int kOpenings[2][kOpeningPoints] = {
    {33, 7, 163, 144, 145, 153, 154, 155, 133, 246, 161, 160, 159, 158, 157, 173},
    {263, 249, 390, 373, 374, 380, 381, 382, 362, 466, 388, 387, 386, 385, 384, 398}};

}  // namespace face_mesh

}  // namespace zrv::imaging
