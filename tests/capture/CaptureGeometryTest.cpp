// The pure rules of the capture sequence and the cropping region: output formats, the
// normalisation-problem messages, the background check and the region's geometry.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "capture/BackgroundCheck.h"
#include "resources/CaptureDlgIds.h"
#include "capture/OutputFormats.h"
#include "capture/RegionGeometry.h"

using namespace capture;

TEST(OutputFormats, EveryCodeHasItsSizeShapeAndMethod) {
    const struct {
        int code, width, height;
        float aspect;
        FrontalMethod method;
        int scale, mode, eyeDistance;
    } cases[] = {
        {0, 480, 600, 1.25f, FrontalMethod::Normalise, 150, -1, 0},
        {1, 480, 640, 1.3333334f, FrontalMethod::Token, 0, 0, 120},
        {2, 720, 960, 1.3333334f, FrontalMethod::Token, 0, 0, 180},
        {3, 960, 1280, 1.3333334f, FrontalMethod::Token, 0, 0, 240},
        {4, 384, 480, 1.25f, FrontalMethod::Normalise, 126, 0, 0},
        {5, 420, 560, 1.3333334f, FrontalMethod::Normalise, 150, 0, 0},
        {6, 300, 300, 1.0f, FrontalMethod::TwoPoint, 0, 0, 0},
        {7, 531, 591, 1.1129943f, FrontalMethod::Normalise, 150, 0, 0},
        {8, 591, 531, 1.1129943f, FrontalMethod::Normalise, 150, 0, 0},
        {100, 0, 0, 12345.0f, FrontalMethod::Copy, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const OutputFormat* f = FindOutputFormat(c.code);
        ASSERT_NE(nullptr, f) << c.code;
        EXPECT_EQ(c.width, f->width) << c.code;
        EXPECT_EQ(c.height, f->height) << c.code;
        EXPECT_EQ(c.aspect, f->aspect) << c.code;
        EXPECT_EQ(c.method, f->method) << c.code;
        EXPECT_EQ(c.scale, f->scaleValue) << c.code;
        EXPECT_EQ(c.mode, f->mode) << c.code;
        EXPECT_EQ(c.eyeDistance, f->tokenEyeDistance) << c.code;
        EXPECT_EQ(c.code == 0, f->setOptions) << c.code;
    }
    for (int code : {-1, 9, 99, 101}) {
        EXPECT_EQ(nullptr, FindOutputFormat(code)) << code;
        EXPECT_EQ(1.3333334f, RegionAspect(code)) << code;
    }
}

TEST(OutputFormats, TokenEyesFollowTheEyeDistance) {
    const struct {
        int e;
        int32_t eyes[4];
    } cases[] = {{120, {180, 288, 299, 288}}, {180, {270, 432, 449, 432}}, {240, {360, 576, 599, 576}}};
    for (const auto& c : cases) {
        int32_t eyes[4];
        TokenEyes(c.e, eyes);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.eyes[i], eyes[i]) << c.e << " " << i;
    }
}

TEST(NormalisationProblems, EachKnownCodePicksItsEntryAndNothingElseDoes) {
    for (int k = 0; k <= 17; ++k) EXPECT_EQ(15 + k, MessageEntryForProblem(1u << k)) << k;
    const struct {
        uint32_t problem;
        int entry;
    } cases[] = {{1u << 24, 33}, {1u << 25, 34}, {1u << 28, 35}, {1u << 29, 36},
                 {0, 0},         {3, 0},         {1u << 18, 0},  {1u << 23, 0},
                 {1u << 26, 0},  {1u << 27, 0},  {1u << 30, 0},  {1u << 31, 0},
                 {(1u << 24) | 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.entry, MessageEntryForProblem(c.problem)) << c.problem;
}

namespace {

// Three planes of one uniform colour (blue, green, red planes, as the image object reads them).
std::vector<uint8_t> UniformPlanes(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> planes(static_cast<size_t>(w) * h * 3);
    std::fill(planes.begin(), planes.begin() + w * h, b);
    std::fill(planes.begin() + w * h, planes.begin() + 2 * w * h, g);
    std::fill(planes.begin() + 2 * w * h, planes.end(), r);
    return planes;
}

}  // namespace

TEST(BackgroundCheck, UniformColoursGiveTheirCodes) {
    const struct {
        uint8_t r, g, b;
        int32_t code;
    } cases[] = {{115, 115, 115, kSquarePlain}, {100, 100, 100, kSquareDark}, {130, 130, 130, kSquareBright},
                 {110, 110, 124, kSquareColoured}, {124, 110, 110, kSquareColoured}, {105, 105, 105, kSquarePlain},
                 {125, 125, 125, kSquarePlain}, {104, 115, 115, kSquareDark}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> planes = UniformPlanes(480, 600, c.r, c.g, c.b);
        const BackgroundResult result = CheckBackground(480, 600, 24, planes.data());
        for (const BackgroundSquare& s : result.squares) EXPECT_EQ(c.code, s.code) << int(c.r) << int(c.b);
        EXPECT_EQ(c.code == kSquarePlain, result.passed) << int(c.r) << int(c.b);
    }
}

TEST(BackgroundCheck, OnlyFourToFivePicturesPass) {
    const struct {
        int w, h;
        bool passed;
    } cases[] = {{480, 600, true}, {480, 601, true}, {480, 599, true}, {480, 602, false}, {480, 640, false},
                 {384, 480, true}, {300, 300, false}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> planes = UniformPlanes(c.w, c.h, 115, 115, 115);
        EXPECT_EQ(c.passed, CheckBackground(c.w, c.h, 24, planes.data()).passed) << c.w << "x" << c.h;
    }
}

TEST(BackgroundCheck, SquaresSitNearTheTopCornersAndCentre) {
    const std::vector<uint8_t> planes = UniformPlanes(480, 600, 115, 115, 115);
    const BackgroundResult result = CheckBackground(480, 600, 24, planes.data());
    // s = trunc(0.0167 × 480) = 8.
    const BackgroundSquare expected[] = {{0, 24, 48, 32, 56}, {0, 448, 48, 456, 56}, {0, 144, 18, 152, 26},
                                         {0, 328, 18, 336, 26}, {0, 240, 10, 248, 18}};
    for (int i = 0; i < kBackgroundSquares; ++i) {
        EXPECT_EQ(expected[i].left, result.squares[i].left) << i;
        EXPECT_EQ(expected[i].top, result.squares[i].top) << i;
        EXPECT_EQ(expected[i].right, result.squares[i].right) << i;
        EXPECT_EQ(expected[i].bottom, result.squares[i].bottom) << i;
        EXPECT_EQ(115, result.statistics[i].mean[1]) << i;
    }
}

TEST(BackgroundCheck, UnevenSquareAndGreyPicturesFail) {
    // A checkerboard of 110 and 120 (variance 25) in every plane.
    std::vector<uint8_t> planes(480 * 600 * 3);
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = ((i % 480) + (i / 480)) % 2 ? 110 : 120;
    const BackgroundResult uneven = CheckBackground(480, 600, 24, planes.data());
    EXPECT_FALSE(uneven.passed);
    EXPECT_EQ(kSquareUneven, uneven.squares[0].code);
    EXPECT_EQ(25, uneven.statistics[0].variance[0]);

    // Not 24-bit: nothing is measured, every square reads dark.
    const BackgroundResult grey = CheckBackground(480, 600, 8, planes.data());
    EXPECT_FALSE(grey.passed);
    for (const BackgroundSquare& s : grey.squares) EXPECT_EQ(kSquareDark, s.code);
}

TEST(BackgroundCheck, SquareColours) {
    const struct {
        int32_t code;
        uint32_t inner, outer;
    } cases[] = {{0, 0x7D7D7D, 0}, {1, 0x0000FF, 0}, {2, 0xFFFFFF, 0}, {3, 0, 0xFFFFFF}, {4, 0xFF0000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.inner, SquareInnerColour(c.code)) << c.code;
        EXPECT_EQ(c.outer, SquareOuterColour(c.code)) << c.code;
    }
}

TEST(CroppingRegion, StartsAsTheLargestRegionOfTheShapeCentred) {
    const struct {
        int cw, ch;
        float aspect;
        Region expected;
    } cases[] = {
        {200, 150, 1.25f, {40, 0, 159, 150}},
        {320, 480, 1.25f, {0, 39, 320, 439}},           // 480 > trunc(320 × 1.25) = 400
        {426, 382, 1.3333334f, {69, 0, 355, 382}},
        {300, 300, 1.0f, {0, 0, 300, 300}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, InitialRegion(c.cw, c.ch, c.aspect)) << c.cw << "x" << c.ch;
    EXPECT_EQ(2, AspectModeFor(1.25f));
    EXPECT_EQ(1, AspectModeFor(1.3333334f));
    EXPECT_EQ(1, AspectModeFor(12345.0f));
}

TEST(CroppingRegion, IsDrawnInsideTheShownImageAtItsSize) {
    ViewGeometry view;
    view.clientWidth = 400, view.clientHeight = 300, view.offsetX = 50, view.offsetY = 0;
    const struct {
        Region in, out;
    } cases[] = {
        {{10, 10, 110, 130}, {50, 10, 150, 130}},          // past the left edge
        {{300, 200, 380, 320}, {270, 180, 350, 300}},      // past the right and the bottom edge
        {{100, 20, 200, 120}, {100, 20, 200, 120}},        // inside: unchanged
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, RegionForDrawing(c.in, view)) << c.in.left;
    // Unset: the whole client area.
    view.offsetX = 0;
    EXPECT_EQ((Region{0, 0, 400, 300}), RegionForDrawing(Region{-1, 0, -1, 0}, view));
    EXPECT_EQ(145, SmtGuideLine(Region{0, 100, 10, 200}));
    EXPECT_EQ(145, SmtGuideLine(Region{0, 100, 10, 199}));
}

TEST(CroppingRegion, HandlesArePickedNearEdgesAndCorners) {
    const Region r{100, 100, 201, 301};  // R − 1 = 200, B − 1 = 300
    const struct {
        int x, y;
        int32_t handle;
    } cases[] = {
        {100, 100, kHandleTopLeft},  {95, 108, kHandleTopLeft},     {200, 100, kHandleTopRight},
        {140, 95, kHandleTopLeft},   {160, 95, kHandleTopRight},    {150, 100, kHandleTopRight},
        {100, 300, kHandleBottomLeft}, {200, 300, kHandleBottomRight}, {149, 305, kHandleBottomLeft},
        {150, 305, kHandleBottomRight}, {100, 150, kHandleTopLeft},  {100, 250, kHandleBottomLeft},
        {200, 150, kHandleTopRight}, {200, 200, kHandleBottomRight}, {150, 200, kHandleMove},
        {50, 200, kHandleNone},      {150, 400, kHandleNone},       {300, 100, kHandleNone},
        {100, 400, kHandleNone},
    };
    for (const auto& c : cases) EXPECT_EQ(c.handle, PickHandle(r, c.x, c.y)) << c.x << "," << c.y;
}

TEST(CroppingRegion, MoveDragStaysInsideTheImage) {
    ViewGeometry view;
    view.clientWidth = 400, view.clientHeight = 300, view.offsetX = 50, view.offsetY = 10;
    const Region r{100, 50, 200, 150};
    const struct {
        int dx, dy;
        Region out;
    } cases[] = {
        {10, 5, {110, 55, 210, 155}},
        {-60, 0, {52, 50, 152, 150}},      // left stops at ox + 2
        {0, -40, {100, 12, 200, 112}},     // top stops at oy + 2
        {200, 0, {247, 50, 347, 150}},     // right stops at CW − ox − 3
        {0, 200, {100, 188, 200, 288}},    // bottom stops at CH − oy − 2
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, MoveRegion(r, c.dx, c.dy, view)) << c.dx << "," << c.dy;
}

TEST(CroppingRegion, CornerDragKeepsTheShapeTheFixedCornerAndTheMinimum) {
    ViewGeometry view;
    view.clientWidth = 400, view.clientHeight = 300, view.offsetX = 50, view.offsetY = 0;
    const Region r{100, 50, 220, 200};  // 120 × 150, shape 1.25
    const float a = 600.0f / 480.0f;
    const struct {
        int32_t handle;
        int x, y;
        Region out;
    } cases[] = {
        // Bottom-right to y = 250: h = 201, w = trunc(201 / 1.25) = 160; hh = trunc(159 × 1.25) = 198.
        {kHandleBottomRight, 0, 250, {100, 50, 259, 248}},
        // Top-left to y = 100 (bottom-right fixed): h = 101, w = 80; hh = trunc(79 × 1.25) = 98.
        {kHandleTopLeft, 0, 100, {141, 102, 220, 200}},
        // Top-right to y = 0: h = 201, w = 160, right = 259; hh = 198 above the bottom.
        {kHandleTopRight, 0, 0, {100, 2, 259, 200}},
        // Bottom-left to y = 70: h = 21, w = 16, 15 wide: the minimum, m = 25, width trunc(25 / 1.25) − 1 = 19.
        {kHandleBottomLeft, 0, 70, {201, 50, 220, 75}},
        // Bottom-right to y = 400: w = 280, right past 347: right = 347, left = 347 − 120.
        {kHandleBottomRight, 0, 400, {227, 50, 347, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, DragCorner(r, c.handle, c.x, c.y, 2, a, view)) << c.handle << " to " << c.y;

    // Dragged until 10 pixels wide: snapped to 20 × trunc(20 × a) at the fixed corner.
    const Region small = DragCorner(r, kHandleBottomRight, 0, 62, 2, a, view);
    EXPECT_EQ(100, small.left);
    EXPECT_EQ(50, small.top);
    EXPECT_EQ(25, small.bottom - small.top);
    EXPECT_EQ(19, small.right - small.left);
}

TEST(CroppingRegion, MapsBetweenViewAndStill) {
    ViewGeometry view;
    view.offsetX = 40, view.offsetY = 5, view.scaleX = 0.25f, view.scaleY = 0.25f;
    const Region inView{40, 5, 140, 130};
    const Region inStill = ViewToImage(inView, view);
    EXPECT_EQ((Region{0, 0, 400, 500}), inStill);
    EXPECT_EQ(inView, ImageToView(inStill, view));
    EXPECT_EQ((Region{0, 0, 5183, 3455}), ClampToStill(Region{-3, -1, 6000, 4000}, 5184, 3456));
    EXPECT_EQ((Region{1, 2, 3, 4}), Ordered(Region{3, 4, 1, 2}));
}

TEST(CroppingRegion, CursorsByHandle) {
    const struct {
        int32_t handle;
        int cursor;
    } cases[] = {{5, IDC_CURSOR_DIAGONAL_CROSS}, {6, IDC_CURSOR_DIAGONAL_CROSS}, {7, IDC_CURSOR_DIAGONAL_MAIN},
                 {8, IDC_CURSOR_DIAGONAL_MAIN},   {9, IDC_CURSOR_MOVE},            {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.cursor, CursorForHandle(c.handle)) << c.handle;
}
