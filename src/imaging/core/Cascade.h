#pragma once
// A boosted cascade of Haar-like or local-binary-pattern features, read from the XML form in
// which OpenCV's training tools write them, and evaluated over integral images.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Picture.h"

namespace zrv::imaging {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Sums and squared sums of an 8-bit grey picture: entry (x, y) covers all pixels above and left.
class IntegralImage {
public:
    explicit IntegralImage(const Picture& grey);
    // With a wider row stride (at least width + 1): the levels of one pyramid share a stride,
    // so one prepared cascade serves them all.
    IntegralImage(const Picture& grey, int stride);
    // With `tilted`, also the sums over 45° cones (Lienhart and Maydt): entry (x, y + 1) holds
    // the sum of every pixel (x', y') with y' <= y and |x - x'| <= y - y', the pixels an upright
    // triangle with its apex at pixel (x, y) covers; row 0 is zero. A rectangle turned by 45°
    // is then four look-ups, as an upright one is.
    IntegralImage(const Picture& grey, int stride, bool tilted);
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    const std::int32_t* sums() const { return sum_.data(); }
    const double* squares() const { return sq_.data(); }
    const std::int32_t* tiltedSums() const { return tilted_.empty() ? nullptr : tilted_.data(); }
    std::int64_t sum(int x, int y, int w, int h) const;

private:
    int width_, height_, stride_;
    std::vector<std::int32_t> sum_;
    std::vector<double> sq_;
    std::vector<std::int32_t> tilted_;
};

class Cascade {
public:
    // Throws ImagingError when the text is not a cascade this evaluator understands.
    static Cascade parse(std::string_view xml);

    int windowWidth() const { return winW_; }
    int windowHeight() const { return winH_; }
    int stageCount() const { return static_cast<int>(stages_.size()); }
    bool isLbp() const { return lbp_; }
    // Features on rectangles turned by 45°: its integral images need the tilted sums.
    bool hasTilted() const { return hasTilted_; }

    // Window offsets of every feature for integral images of one stride.
    class Prepared;
    Prepared prepare(int stride) const;
    // The same, laid out once per stride and kept: searches repeat their strides from frame to
    // frame (a few of them are kept; the cascade's copies share them).
    std::shared_ptr<const Prepared> prepared(int stride) const;

    // Evaluates the window with top-left (x, y). Returns the number of stages passed (equal to
    // stageCount() for an accepted window); `margin` receives the last evaluated stage's sum
    // minus its threshold.
    int evaluate(const Prepared& prepared, const IntegralImage& ii, int x, int y, double* margin = nullptr) const;
    // The same for the four windows at (x + k·step, y), k = 0 … 3, side by side in vector
    // registers, with the very results evaluate gives each: passed[k] and margin[k].
    void evaluateFour(const Prepared& prepared, const IntegralImage& ii, int x, int y, int step, int passed[4],
                      double margin[4]) const;

private:
    struct Node {
        int feature;
        float threshold;   // Haar: normalised feature value
        int left, right;   // > 0: next node; <= 0: leaf −index
        int subset;        // LBP: offset of the eight category words
    };
    struct Weak {
        int firstNode, firstLeaf;
    };
    struct Stage {
        float threshold;
        int firstWeak, weakCount;
    };
    struct HaarRect {
        Rect r;
        float weight;
    };
    struct Feature {
        HaarRect rects[3];
        int rectCount = 0;
        bool tilted = false;  // Haar: each rectangle turned by 45° about its top corner (x, y):
                              // width runs down to the right, height down to the left
        Rect block;  // LBP: one of the 3 × 3 blocks
    };

    int evaluateTrees(const Prepared& p, const std::int32_t* sums, float contrast, int firstStage,
                      double* margin) const;
    // The stages of the tree layout from `firstStage` on, each node decided by below(node) (0
    // or 1): the stage the window fails at, or the number of stages.
    template <class Below>
    int walkTrees(const Prepared& p, int firstStage, double* margin, Below below) const;

    bool lbp_ = false;
    bool hasTilted_ = false;
    int winW_ = 0, winH_ = 0;
    std::vector<Stage> stages_;
    std::vector<Weak> weaks_;
    std::vector<Node> nodes_;
    std::vector<float> leaves_;
    std::vector<std::int32_t> subsets_;
    std::vector<Feature> features_;
    int treeNodes_ = 0;  // 1: all stumps, 2: all a root with at most one inner child, 0: other
    struct PreparedCache {
        std::mutex lock;
        std::vector<std::shared_ptr<const Prepared>> kept;  // the most recently laid out last
    };
    std::shared_ptr<PreparedCache> preparedCache_ = std::make_shared<PreparedCache>();

    friend class Prepared;
};

// A cascade laid out for integral images of one stride: every Haar node carries its rectangles'
// corner offsets, weights and threshold inline, in evaluation order, so a window's walk through
// the stages reads memory front to back and does no look-ups.
class Cascade::Prepared {
public:
    struct HaarNode {
        std::int32_t ofs[3][4];  // corners: top-left, top-right, bottom-left, bottom-right
        float weight[3];         // an absent third rectangle has weight 0 and offsets 0
        float threshold;
        std::int32_t left, right;
        std::int32_t intWeight[3];  // the weights as integers, where integerSums holds
    };
    std::vector<HaarNode> haar;  // one per node of the cascade
    std::vector<std::uint8_t> tiltedNode;  // per node: 1 when it reads the tilted sums
    // Cascades whose trees are stumps or a root with one inner child (all of opencv-data's
    // frontal-face and eye cascades) are also laid out tree by tree: both nodes are computed
    // and the leaf is looked up by the two outcomes, so no branch depends on pixel data.
    struct HaarTree {
        HaarNode node[2];
        float leaf[4];  // by (root outcome << 1) | child outcome; outcome 1: value below threshold
    };
    std::vector<HaarTree> trees;  // one per weak classifier; empty: walk the nodes
    int treeNodes = 0;            // 1: stumps, 2: two-node trees
    // Every weight a small integer (as in opencv-data's Haar cascades) and every weighted sum
    // of a window below 2^24: a node's sum is then taken in integers, with the very value the
    // float sum would give (each product and partial sum is exact in a float).
    bool integerSums = false;
    std::vector<float> stageThresholds;  // per stage, for the four-window walk
    std::vector<int> stageFirstWeak, stageWeakCount;
    std::vector<std::array<int, 16>> lbp;
    int normOfs[4] = {0, 0, 0, 0};
    double normArea = 1;
    int stride = 0;
};

// Windows the cascade accepts over a scale pyramid, grouped into detections.
struct Detection {
    Rect box;          // in the searched picture's pixels
    int neighbours;    // accepted windows merged into it
    double score;      // mean margin of the final stage
};

struct DetectOptions {
    double scaleStep = 1.1;
    int minSize = 0;          // smallest box side in picture pixels (0: the window size)
    int maxSize = 0;          // largest (0: the picture)
    int minNeighbours = 3;
    double groupEps = 0.2;
    Rect region{0, 0, 0, 0};  // search only inside this rectangle (empty: everywhere)
    int step = 0;             // window step in level pixels (0: 2 below scale 2, else 1)
};

std::vector<Detection> detect(const Cascade& cascade, const Picture& grey, const DetectOptions& options);
// The accepted windows themselves, each a detection of one, before they are grouped: one search
// then serves groupings with different neighbour counts (detect groups them with the options').
std::vector<Detection> detectWindows(const Cascade& cascade, const Picture& grey, const DetectOptions& options);

// Clusters overlapping boxes the way detections are merged; boxes with fewer than
// minNeighbours members are dropped.
std::vector<Detection> groupDetections(const std::vector<Detection>& raw, int minNeighbours, double eps);

// Box-averaged (or bilinear when enlarging) resize of a grey picture.
Picture resizeGrey(const Picture& grey, int width, int height);

// The luminance of a colour (or grey) picture shrunk to width × height (each no larger than
// the source's) by averaging the source pixels each output pixel covers, in one pass over the
// source: a large still is never turned grey at its full size. With `only` (in output pixels)
// just that part is computed and the rest stays 0.
Picture shrinkToGrey(const Picture& picture, int width, int height, Rect only = {});

}  // namespace zrv::imaging
