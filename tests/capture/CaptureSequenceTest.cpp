// Whole captures through ZrvPelorin.dll as a host makes them: the library loaded from a folder
// of its own with a simulated camera showing the sample portrait, the capture dialog launched,
// Capture and Accept pressed, eyes clicked and regions dragged with mouse messages on the
// views, and the results read back from the host's callbacks.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CaptureDlgIds.h"
#include "CaptureHost.h"
#include "FaceEngine.h"
#include "HostCallbacks.h"
#include "ImageObject.h"
#include "LibraryFolder.h"
#include "SimCamera.h"
#include "TraceCapture.h"
#include "ZrvPelorin.h"
#include "capture/CaptureMessages.h"
#include "core/FaceFinder.h"
#include "core/Geometry.h"
#include "core/Jpeg.h"

using namespace zrvtest;
using zrv::imaging::CEyePair;
using zrv::imaging::CFaceEngine;
using zrv::imaging::CImageObject;

namespace {

struct CameraCase : Sdk {
    int stillWidth, stillHeight;
    bool keepsFile;  // the camera's own file can be kept for the host
};
const CameraCase kPrCamera{kPrsdk, 2592, 1944, true};
const CameraCase kEdCamera{kEdsdk, 5184, 3456, true};
const CameraCase kCdCamera{kCdsdk, 1600, 1200, false};

// Falls back to the working directory when the variable is not set. A missing sample is not
// reported here: SampleBytes then returns an empty vector, and the test fails later, where the
// picture is decoded or used.
std::string SampleDir() {
    const char* dir = std::getenv("ZRV_SAMPLE_DIR");
    return dir ? dir : ".";
}

std::vector<uint8_t> SampleBytes(const std::string& name) {
    // Binary mode matters on Windows, where a text stream would turn CR LF into LF and could stop
    // at a 0x1A byte, damaging the picture.
    std::ifstream in(SampleDir() + "\\" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A still with nothing like a face in it (smooth colour ramps), written as a JPEG into `folder`;
// returns its path for a scenario.
std::string FacelessPicture(const std::wstring& folder) {
    zrv::imaging::Picture ramps(800, 600, 24);
    for (int y = 0; y < 600; ++y) {
        uint8_t* row = ramps.row(y);
        for (int x = 0; x < 800; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 255 / 799);
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / 599);
            row[3 * x + 2] = 128;
        }
    }
    CImageObject picture;
    picture.Assign(std::move(ramps));
    const std::vector<uint8_t> jpeg = picture.ExportJpeg(95);
    const std::wstring path = folder + L"\\faceless.jpg";
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f) {
        fwrite(jpeg.data(), 1, jpeg.size(), f);
        fclose(f);
    }
    return std::string(path.begin(), path.end());
}

// The astronaut portrait enlarged three times (1536 × 1536); with `greyAbove` rows from the
// top painted a plain RGB(115, 115, 115), and then `cutAbove` rows from the top cut off.
std::vector<uint8_t> EnlargedPortrait(int greyAbove = 0, int cutAbove = 0) {
    const std::vector<uint8_t> bytes = SampleBytes("astronaut.png");
    CImageObject sample;
    sample.ReadMemory(bytes.data(), bytes.size());
    zrv::imaging::Similarity t;
    t.a = 1.0 / 3;
    t.ty = cutAbove / 3.0;
    zrv::imaging::Picture big = zrv::imaging::warp(sample.Snapshot(), t, 1536, 1536 - cutAbove);
    for (int y = 0; y < greyAbove - cutAbove; ++y) std::fill(big.row(y), big.row(y) + 1536 * 3, 115);
    CImageObject picture;
    picture.Assign(std::move(big));
    return picture.ExportJpeg(100);
}

struct Size {
    int width = 0, height = 0;
};

Size Decoded(const std::vector<uint8_t>& jpeg) {
    CImageObject picture;
    // ReadMemory can throw on bytes it cannot read. Returning 0 × 0 instead lets the caller's size
    // comparison fail with readable numbers and the rest of the test run on.
    try {
        picture.ReadMemory(jpeg.data(), jpeg.size());
    } catch (...) {
        return {};
    }
    return {picture.Width(), picture.Height()};
}

CFaceEngine& Engine() {
    // Built on first use and then shared by the tests of this process. Callers set parameters 13,
    // 11 and 12 before each FindFace, so that a result does not depend on what ran earlier.
    static CFaceEngine engine;
    return engine;
}

// The worst distance between the eyes the engine finds on the picture and the announced ones,
// as a fraction of the announced eye distance; 1 when no face is found.
double EyeError(const std::vector<uint8_t>& jpeg, const int32_t announced[4]) {
    CImageObject picture;
    picture.ReadMemory(jpeg.data(), jpeg.size());
    CEyePair found;
    Engine().SetParameter(13, 0);
    Engine().SetParameter(11, 1);
    Engine().SetParameter(12, 90);
    if (!Engine().FindFace(picture, found)) return 1.0;
    // The announced eyes must be two different points, since their distance is the divisor below.
    // For 180, 288, 299, 288 it is 119 pixels, so the tests' limit of 0.05 allows just under 6
    // pixels.
    const double d = std::hypot(announced[2] - announced[0], announced[3] - announced[1]);
    // The first eye found is compared with the first one announced, and the second with the
    // second. Eyes announced in swapped order would therefore give an error of about 1, not a
    // small one.
    return std::max(std::hypot(found.X1() - announced[0], found.Y1() - announced[1]),
                    std::hypot(found.X2() - announced[2], found.Y2() - announced[3])) /
           d;
}

// Where a still pixel shows in a view that fits the picture into its client area, centred.
POINT ViewPoint(HWND view, int imageWidth, int imageHeight, int x, int y) {
    RECT rc{};
    GetClientRect(view, &rc);
    // The smaller ratio makes the whole picture fit, and the space left over is halved for the
    // offsets. A 2592 × 1944 still in a 400 × 401 client area has s = 0.154 and offsets 0 and 50,
    // so still pixel (1000, 900) shows at (154, 188). One view pixel covers about 6.5 still pixels
    // there, so a click cannot name a still pixel exactly.
    const double s = std::min(double(rc.right) / imageWidth, double(rc.bottom) / imageHeight);
    const int ox = static_cast<int>((rc.right - imageWidth * s) / 2);
    const int oy = static_cast<int>((rc.bottom - imageHeight * s) / 2);
    return {static_cast<LONG>(ox + x * s), static_cast<LONG>(oy + y * s)};
}

void Mouse(HWND view, UINT message, POINT p, WPARAM keys) {
    // SendMessageW returns only after the view's own thread has handled the message, so
    // consecutive calls arrive in order and the caller sees their effect. The point is in client
    // coordinates. Negative ones, as a drag beyond the edge can produce, keep their sign in the
    // 16-bit halves of lParam if the receiver reads them as signed.
    SendMessageW(view, message, keys, MAKELPARAM(p.x, p.y));
}

// Follows the order of a real click: the pointer arrives with no button down, the press carries
// MK_LBUTTON, and the release carries no key because the button is already up.
void ClickAt(HWND view, POINT p) {
    Mouse(view, WM_MOUSEMOVE, p, 0);
    Mouse(view, WM_LBUTTONDOWN, p, MK_LBUTTON);
    Mouse(view, WM_LBUTTONUP, p, 0);
}

void Drag(HWND view, POINT from, POINT to) {
    Mouse(view, WM_MOUSEMOVE, from, 0);
    Mouse(view, WM_LBUTTONDOWN, from, MK_LBUTTON);
    const int steps = 5;
    // Multiplying before dividing makes the last step land exactly on `to`. From x = 100 to x = 60
    // the moves go to 92, 84, 76, 68 and 60, and the release then repeats the end point.
    for (int i = 1; i <= steps; ++i)
        Mouse(view, WM_MOUSEMOVE,
              POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, MK_LBUTTON);
    Mouse(view, WM_LBUTTONUP, to, 0);
}

// Reads x and y of the first eye, then of the second, from words 2 to 5. That layout holds for the
// 'O' and 'A' records. An 'R' record has them in words 5 to 8, so it must not be passed here.
std::vector<int32_t> Eyes(const Delivered& output) {
    return {int32_t(output.words[2]), int32_t(output.words[3]), int32_t(output.words[4]), int32_t(output.words[5])};
}

class CaptureThroughLibrary : public testing::Test {
protected:
    // Declared first, so it is built before the other members and destroyed after them. For the
    // same reason `sim` goes before `library`, whose folder holds the simulator's DLL.
    Watchdog watchdog{290};
    LibraryFolder library;
    TraceCapture trace;
    std::unique_ptr<SimCamera> sim;
    HostCallbacks& host = HostCallbacks::Get();
    PFN_ZrvClickPelorinButton click = nullptr;

    // The library beside the SDK (none: no camera), its culture library and settings file.
    void Start(const CameraCase* sdk, const std::string& scenario = "", const std::string& ini = "",
               unsigned long jpegQuality = 90) {
        // The SDK, the texts and the settings file are put in place before the library is loaded
        // and initialised. Without a camera case no simulator is copied and `sim` stays null, so a
        // test started that way must not use it.
        if (sdk) library.AddFromBin(sdk->library);
        library.AddFromBin(L"ZrvPelorinRes_en.dll");
        if (!ini.empty()) library.Dir().WriteFile(L"ZrvPelorin.ini", ini);
        library.Load();
        ZRV_SDK_INIT init{};
        init.SDKVER = sdk ? sdk->version : 7;
        init.JpegQuality = jpegQuality;
        // wcsncpy adds no terminator once the path fills all 259 characters; the zeros from init{}
        // then end the string.
        wcsncpy(init.INIPath, library.Path().c_str(), 259);
        ASSERT_EQ(ZRVOK, library.Api().InitCameraSDK(&init));
        library.Api().InitBCamera();
        library.Api().SetPelorinCultureW(L"ZrvPelorinRes_en.dll");
        if (sdk) {
            // The path names the copy in the library's own folder, not the one in the bin folder,
            // so that scenarios and later SetValue calls act on the simulator the library works
            // with.
            sim = std::make_unique<SimCamera>(library.Path() + L"\\" + sdk->library);
            ASSERT_EQ(0, sim->LoadScenario(scenario));
        }
        click = reinterpret_cast<PFN_ZrvClickPelorinButton>(library.Export("ZrvClickPelorinButton"));
        ASSERT_NE(nullptr, click);
        // Cleared last, so that deliveries and trace lines start with the launch and not with the
        // initialisation. A test that sets an option on `host`, such as a hold or a delay, has to
        // do so after Start.
        host.Reset();
        trace.Clear();
    }

    // The 15-argument launch: slots A, B and C.
    std::unique_ptr<DialogThread> Launch15(int format, bool frontal = true, unsigned long flags = 0) {
        auto launch = reinterpret_cast<PFN_ZrvLaunchPelorinDialog>(library.Export("ZrvLaunchPelorinDialog"));
        ZrvCapturedImageProc a = host.captured();
        ZrvOutputImageProc b = host.output();
        ZrvAcceptedImageProc c = host.acceptedImage();
        return std::make_unique<DialogThread>([=] {
            return static_cast<long>(launch(nullptr, 0, 0, 900, 600, WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, flags,
                                            frontal, 0, format, 1, a, b, c));
        }, capture::kMsgDestroy);
    }

    // The Ex2 launch: slots A and D (and B stays as the last 15-argument launch left it).
    ZRV_LAUNCH_INPUTS inputs{};
    std::unique_ptr<DialogThread> LaunchEx2(int format, bool frontal = true, bool raw = false,
                                            const std::vector<uint8_t>* picture = nullptr,
                                            unsigned long flags = 0, int keepConnected = 0) {
        auto launch = reinterpret_cast<PFN_ZrvLaunchPelorinDialogEx2>(library.Export("ZrvLaunchPelorinDialogEx2"));
        inputs = ZRV_LAUNCH_INPUTS{};
        inputs.dwSize = sizeof inputs;
        inputs.nWidth = 900;
        inputs.nHeight = 600;
        inputs.dwStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION;
        inputs.dwFlags = flags;
        inputs.bFrontalFace = frontal;
        inputs.bKeepConnected = keepConnected;
        inputs.nOutputFormat = format;
        inputs.bShowCancel = 1;
        inputs.bRaw = raw;
        inputs.pfnCaptured = host.captured();
        inputs.pfnAccepted = host.acceptedResult();
        if (picture) {
            inputs.cbImage = static_cast<int>(picture->size());
            inputs.pImage = picture->data();
        }
        const ZRV_LAUNCH_INPUTS* in = &inputs;
        return std::make_unique<DialogThread>([=] { return static_cast<long>(launch(nullptr, in)); },
                                              capture::kMsgDestroy);
    }

    HWND Opened(DialogThread& dialog) {
        HWND window = dialog.WaitForDialog(20000);
        // ASSERT_NE cannot be used in a function that returns a value. The failure is recorded
        // here, and callers assert on the returned handle to stop the test.
        EXPECT_NE(nullptr, window);
        // Answered once the dialog's thread takes messages again.
        if (window) SendMessageW(window, WM_NULL, 0, 0);
        return window;
    }

    // Live video has reached the left view: the middle of the view shows a picture, not one
    // colour (an empty view is grey all over, one not painted yet is blank).
    testing::AssertionResult WaitForLiveVideo(HWND dialog, DWORD ms = 30000) {
        HWND view = GetDlgItem(dialog, IDC_LIVE_VIEW);
        const DWORD start = GetTickCount();
        for (;;) {
            RECT client{};
            GetClientRect(view, &client);
            bool varied = false;
            if (HDC dc = GetDC(view)) {
                const COLORREF first = GetPixel(dc, client.right / 2, client.bottom / 2);
                for (int i = -2; i <= 2 && !varied; ++i)
                    for (int j = -2; j <= 2 && !varied; ++j) {
                        const COLORREF c = GetPixel(dc, client.right / 2 + i * client.right / 12,
                                                    client.bottom / 2 + j * client.bottom / 12);
                        varied = c != CLR_INVALID && first != CLR_INVALID && c != first;
                    }
                ReleaseDC(view, dc);
            }
            if (varied) return testing::AssertionSuccess();
            if (GetTickCount() - start > ms) return testing::AssertionFailure() << "no live frame in the left view";
            Sleep(20);
        }
    }
    // The message line says something.
    testing::AssertionResult WaitForAnyMessage(HWND dialog, DWORD ms = 30000) {
        const DWORD start = GetTickCount();
        while (MessageLine(dialog).empty()) {
            if (GetTickCount() - start > ms) return testing::AssertionFailure() << "the message line stays empty";
            Sleep(20);
        }
        return testing::AssertionSuccess();
    }

    void TearDown() override {
        // The module can be missing here, either because Start failed before loading it or because
        // the test unloaded the library itself.
        if (library.Module()) library.Api().ReleaseCameraSDK();
    }

    std::wstring MessageLine(HWND dialog) { return ItemText(dialog, IDC_MESSAGE); }
    // Waits until the message line contains the text.
    testing::AssertionResult WaitForMessage(HWND dialog, const std::wstring& part, DWORD ms = 30000) {
        const DWORD start = GetTickCount();
        std::wstring line;
        while ((line = MessageLine(dialog)).find(part) == std::wstring::npos) {
            if (GetTickCount() - start > ms) {
                return testing::AssertionFailure()
                       << "the message line reads \"" << testing::PrintToString(line) << "\"";
            }
            Sleep(20);
        }
        return testing::AssertionSuccess();
    }
    // The capture command has ended: Capture reads Resume again and is enabled.
    bool WaitForCaptureEnd(HWND dialog, DWORD ms = 60000) {
        const DWORD start = GetTickCount();
        while (!IsEnabled(dialog, IDC_CAPTURE) || GetTickCount() - start < 100) {
            if (GetTickCount() - start > ms) return false;
            Sleep(20);
        }
        return true;
    }

    void Screenshot(HWND dialog, const std::wstring& name) {
        SavePng(dialog, name + L".png");
    }
};

}  // namespace

// One camera with one kind of launch. The 15-argument launch delivers the still ('C'), the output
// ('O') and the accepted picture ('A'). The Ex2 launch, as LaunchEx2 fills it, delivers the still
// and then the accepted result ('R').
struct WholeCase {
    const CameraCase* sdk;
    bool ex2;
};

class WholeCapture : public CaptureThroughLibrary, public testing::WithParamInterface<WholeCase> {};

TEST_P(WholeCapture, DeliversStillOutputAndAcceptedResult) {
    const WholeCase c = GetParam();
    size_t outputBytes = 0;
    Start(c.sdk);
    auto dialog = c.ex2 ? LaunchEx2(1, true, true) : Launch15(1);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForLiveVideo(window));
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
    ASSERT_TRUE(host.WaitFor('C', 1, 60000));
    const Delivered still = host.OfKind('C')[0];
    const Size stillSize = Decoded(still.jpeg);
    EXPECT_EQ(c.sdk->stillWidth, stillSize.width);
    EXPECT_EQ(c.sdk->stillHeight, stillSize.height);
    EXPECT_GE(int32_t(still.words[11]), 0);

    if (!c.ex2) {
        ASSERT_TRUE(host.WaitFor('O', 1, 60000));
        const Delivered output = host.OfKind('O')[0];
        const Size outputSize = Decoded(output.jpeg);
        EXPECT_EQ(480, outputSize.width);
        EXPECT_EQ(640, outputSize.height);
        EXPECT_EQ((std::vector<int32_t>{180, 288, 299, 288}), Eyes(output));
        const int32_t eyes[4] = {180, 288, 299, 288};
        EXPECT_LT(EyeError(output.jpeg, eyes), 0.05);
        EXPECT_EQ(0u, output.words[25]);  // found automatically
        outputBytes = output.jpeg.size();
    }
    // The dialog's thread finishes the capture command.
    for (int i = 0; i < 200 && !IsEnabled(window, IDC_ACCEPT); ++i) Sleep(50);
    EXPECT_TRUE(IsEnabled(window, IDC_ACCEPT));
    if (!c.ex2) Screenshot(window, std::wstring(L"capture-") + Widen(c.sdk->name));

    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_ACCEPT));
    EXPECT_EQ(ZRVOK, dialog->Join(30000));
    const char kind = c.ex2 ? 'R' : 'A';
    ASSERT_TRUE(host.WaitFor(kind, 1, 10000));
    const Delivered accepted = host.OfKind(kind)[0];
    const Size acceptedSize = Decoded(accepted.jpeg);
    EXPECT_EQ(480, acceptedSize.width);
    EXPECT_EQ(640, acceptedSize.height);
    if (c.ex2) {
        ASSERT_EQ(36u, accepted.words.size());
        EXPECT_EQ(144u, accepted.words[0]);
        EXPECT_EQ((std::vector<uint32_t>{180, 288, 299, 288}),
                  std::vector<uint32_t>(accepted.words.begin() + 5, accepted.words.begin() + 9));
        if (c.sdk->keepsFile) {
            // The camera's own file: its picture at the still's size, not the library's JPEG.
            const Size rawSize = Decoded(accepted.raw);
            EXPECT_EQ(c.sdk->stillWidth, rawSize.width);
            EXPECT_EQ(c.sdk->stillHeight, rawSize.height);
            EXPECT_NE(still.jpeg, accepted.raw);
            EXPECT_EQ(accepted.raw.size(), accepted.words[4]);
        } else {
            EXPECT_EQ(0u, accepted.words[3]);
            EXPECT_EQ(0u, accepted.words[4]);
        }
    } else {
        ASSERT_EQ(33u, accepted.words.size());
        EXPECT_EQ((std::vector<int32_t>{180, 288, 299, 288}), Eyes(accepted));
        EXPECT_LT(accepted.jpeg.size(), outputBytes);  // the configured quality 90, not 100
    }
}

INSTANTIATE_TEST_SUITE_P(EachSdkAndLaunch, WholeCapture,
                         testing::Values(WholeCase{&kPrCamera, false}, WholeCase{&kPrCamera, true},
                                         WholeCase{&kEdCamera, false}, WholeCase{&kEdCamera, true},
                                         WholeCase{&kCdCamera, false}, WholeCase{&kCdCamera, true}),
                         [](const testing::TestParamInfo<WholeCase>& info) {
                             // Test names may hold only letters and digits here, hence the plain
                             // joining, as in PRSDKEx2 or CDSDKLaunch15.
                             return std::string(info.param.sdk->name) + (info.param.ex2 ? "Ex2" : "Launch15");
                         });

TEST_F(CaptureThroughLibrary, StillWithoutFaceAsksForTheEyesAndTwoClicksMakeTheOutput) {
    // Without the background warning, which would empty the message line.
    Start(&kPrCamera, "[Still]\nPicture = " + FacelessPicture(library.Path()) + "\n",
          "[Capture Module Generic Settings]\nDisplayBkGrndCheckMessage=0\n");
    auto dialog = Launch15(0);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForLiveVideo(window));
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
    ASSERT_TRUE(WaitForMessage(window, L"No Face Found"));
    ASSERT_TRUE(WaitForCaptureEnd(window));
    EXPECT_EQ(0u, host.Count('O'));
    EXPECT_FALSE(IsEnabled(window, IDC_ACCEPT));

    HWND left = GetDlgItem(window, IDC_LIVE_VIEW);
    ClickAt(left, ViewPoint(left, 2592, 1944, 1000, 900));
    EXPECT_TRUE(WaitForMessage(window, L"Click on the Second Eye"));
    EXPECT_EQ(0u, host.Count('O'));
    ClickAt(left, ViewPoint(left, 2592, 1944, 1400, 900));
    ASSERT_TRUE(host.WaitFor('O', 1, 20000));
    EXPECT_TRUE(WaitForMessage(window, L"Accept Manually Aligned Face"));
    const Delivered output = host.OfKind('O')[0];
    const std::vector<int32_t> eyes = Eyes(output);
    const int32_t clicked[4] = {1000, 900, 1400, 900};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(clicked[i], eyes[i], 6) << i;
    EXPECT_EQ(1u, output.words[25]);  // manual alignment
    const Size size = Decoded(output.jpeg);
    EXPECT_EQ(480, size.width);
    EXPECT_EQ(600, size.height);
    EXPECT_TRUE(IsEnabled(window, IDC_ACCEPT));
    click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, dialog->Join());
}

TEST_F(CaptureThroughLibrary, EyeCorrectionAfterAnAutomaticOutputMakesASecondOutputWhileTheFirstIsHeld) {
    Start(&kPrCamera);
    host.holdFirstOutput = true;
    auto dialog = Launch15(0);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForLiveVideo(window));
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
    ASSERT_TRUE(host.WaitFor('C', 1, 60000));
    ASSERT_TRUE(WaitForCaptureEnd(window));
    EXPECT_TRUE(WaitForMessage(window, L"Mugshot Captured Successfully", 2000) || MessageLine(window).empty());

    // The eyes in the still, as the engine finds them; the operator moves the first a little.
    CImageObject still;
    const std::vector<uint8_t> stillJpeg = host.OfKind('C')[0].jpeg;
    still.ReadMemory(stillJpeg.data(), stillJpeg.size());
    CEyePair source;
    Engine().SetParameter(13, 0);
    Engine().SetParameter(11, 1);
    Engine().SetParameter(12, 90);
    ASSERT_TRUE(Engine().FindFace(still, source));
    HWND left = GetDlgItem(window, IDC_LIVE_VIEW);
    ClickAt(left, ViewPoint(left, 2592, 1944, source.X1() + 3, source.Y1() + 12));

    ASSERT_TRUE(host.WaitFor('O', 2, 30000));
    const std::vector<Delivered> outputs = host.OfKind('O');
    // The second (manual) output arrived first; the held first one still read its own bytes.
    const Delivered& manual = outputs[0];
    const Delivered& automatic = outputs[1];
    EXPECT_EQ(1u, manual.words[25]);
    EXPECT_EQ(0u, automatic.words[25]);
    EXPECT_TRUE(automatic.intactAfterHold);
    EXPECT_NE(automatic.jpeg, manual.jpeg);
    EXPECT_EQ(480, Decoded(automatic.jpeg).width);
    EXPECT_EQ(480, Decoded(manual.jpeg).width);
    EXPECT_NEAR(source.X2(), int32_t(manual.words[4]), 6);
    EXPECT_EQ(1u, host.Count('C'));
    click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, dialog->Join());
}

TEST_F(CaptureThroughLibrary, AcceptedBuffersOutliveTheDialogAndTheLibrary) {
    Start(&kEdCamera);
    host.slowAcceptedMs = 4000;
    auto dialog = LaunchEx2(1, true, true);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForLiveVideo(window));
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
    ASSERT_TRUE(host.WaitFor('C', 1, 60000));
    ASSERT_TRUE(WaitForCaptureEnd(window));
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_ACCEPT));
    ASSERT_TRUE(host.WaitForAcceptedStart(10000));
    // The dialog closes and the host lets go of the library while the callback still sleeps.
    EXPECT_EQ(ZRVOK, dialog->Join(30000));
    const std::wstring path = library.LibraryPath();
    library.Api().ReleaseCameraSDK();
    library.Unload();
    sim.reset();
    EXPECT_NE(nullptr, GetModuleHandleW(path.c_str())) << "the callback's thread keeps the library";
    ASSERT_TRUE(host.WaitFor('R', 1, 20000));
    const Delivered accepted = host.OfKind('R')[0];
    EXPECT_EQ(480, Decoded(accepted.jpeg).width);
    EXPECT_EQ(5184, Decoded(accepted.raw).width);
    // Once the callback has returned the library goes away.
    for (int i = 0; i < 200 && GetModuleHandleW(path.c_str()); ++i) Sleep(25);
    EXPECT_EQ(nullptr, GetModuleHandleW(path.c_str()));
}

// The live face box is part of each painted frame: a view repainted afresh shows it, drawn in
// one of the three colours of the worst live measure, with no drawing of its own afterwards.
TEST_F(CaptureThroughLibrary, TheLiveFaceBoxIsPaintedWithTheFrame) {
    Start(&kPrCamera);
    auto dialog = LaunchEx2(1);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForLiveVideo(window));
    HWND view = GetDlgItem(window, IDC_LIVE_VIEW);
    const auto boxPixels = [view] {
        const ScreenPixels shown = GrabWindow(view);
        int box = 0;
        for (COLORREF c : shown.pixels)
            box += c == RGB(204, 0, 0) || c == RGB(255, 128, 64) || c == RGB(0, 204, 0);
        return box;
    };
    // A box four pixels wide around a face of the view's size: hundreds of its pixels.
    EXPECT_TRUE(WaitUntil([&] { return boxPixels() > 200; }, 20000)) << "no face box on the live view";
    Screenshot(window, L"live-face-box");
    click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, dialog->Join());
}

TEST_F(CaptureThroughLibrary, EdsdkStillThatNeverArrivesEndsTheWaitWithTheLiveFrame) {
    // The camera keeps its picture on its card once connected: no transfer, no completion
    // message, and no error either.
    Start(&kEdCamera);
    auto dialog = LaunchEx2(1);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForLiveVideo(window));
    ASSERT_EQ(0, sim->SetValue("Properties", "SaveTo", "1"));
    const DWORD pressed = GetTickCount();
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
    ASSERT_TRUE(host.WaitFor('C', 1, 30000));
    const DWORD waited = GetTickCount() - pressed;
    EXPECT_GE(waited, 14500u);
    EXPECT_LE(waited, 17500u);
    const Size size = Decoded(host.OfKind('C')[0].jpeg);
    EXPECT_EQ(960, size.width);
    EXPECT_EQ(640, size.height);
    EXPECT_TRUE(trace.ContainsInOrder({"Wait till call back function downloads image completely ...",
                                       "Out of loop: Got Message WM_USER+2"}));
    EXPECT_FALSE(trace.Contains("captured Image downloaded... return "));
    ASSERT_TRUE(WaitForCaptureEnd(window));
    click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, dialog->Join());
}

TEST_F(CaptureThroughLibrary, TraceOfACapture) {
    Start(&kEdCamera);
    auto dialog = Launch15(0);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForLiveVideo(window));
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
    ASSERT_TRUE(host.WaitFor('O', 1, 60000));
    ASSERT_TRUE(WaitForCaptureEnd(window));
    EXPECT_TRUE(trace.ContainsInOrder({
        "m_pCamera->Capture... returned = 0x00000000",
        "Wait till call back function downloads image completely ...",
        "captured Image downloaded... return ",
        "Out of loop: Got Message WM_USER+2",
        "Start to find a face and generate an output image ...",
        "Found face ...",
        "Start to get normalized image ....",
        "Got normalized image ...",
        "Start to check quality ...",
        "Trigger call-back to generate output image ...",
    })) << JoinLines(trace.Lines());
    EXPECT_EQ(1, static_cast<int>(trace.LinesStartingWith("Current main thread ").size()));
    click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, dialog->Join());
}

TEST_F(CaptureThroughLibrary, HostPicturesAreWorkedOnWithoutACamera) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool readable;
    } cases[] = {
        {"JPEG", SampleBytes("grace_hopper.jpg"), true},
        {"PNG", SampleBytes("astronaut.png"), true},
        {"damaged", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 0x13, 0x37, 0xFF, 0xDB}, false},
    };
    Start(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Reset();
        auto dialog = LaunchEx2(0, true, true, &c.bytes);
        HWND window = Opened(*dialog);
        ASSERT_NE(nullptr, window);
        if (c.readable) {
            ASSERT_TRUE(host.WaitFor('C', 1, 30000));
            const Delivered still = host.OfKind('C')[0];
            for (int i = 2; i <= 10; ++i) EXPECT_EQ(0u, still.words[i]) << i;  // capture time all zero
            EXPECT_GT(int32_t(still.words[11]), 0);                            // the process clock
            for (int i = 0; i < 300 && !IsEnabled(window, IDC_ACCEPT); ++i) Sleep(50);
            ASSERT_TRUE(IsEnabled(window, IDC_ACCEPT));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_CAPTURE)));
            click(ZRV_BUTTON_ACCEPT);
            EXPECT_EQ(ZRVOK, dialog->Join());
            ASSERT_TRUE(host.WaitFor('R', 1, 10000));
            const Delivered accepted = host.OfKind('R')[0];
            EXPECT_EQ(480, Decoded(accepted.jpeg).width);
            EXPECT_EQ(600, Decoded(accepted.jpeg).height);
            EXPECT_EQ(0u, accepted.words[3]);  // no camera file
            for (int i = 9; i <= 17; ++i) EXPECT_EQ(0u, accepted.words[i]) << i;
        } else {
            EXPECT_TRUE(WaitForAnyMessage(window));
            EXPECT_TRUE(IsWindow(window));
            EXPECT_FALSE(IsEnabled(window, IDC_ACCEPT));
            EXPECT_EQ(0u, host.Seen().size());
            click(ZRV_BUTTON_CANCEL);
            EXPECT_EQ(ZRVOK, dialog->Join());
        }
    }
}

// A host's picture as large as a studio still is searched on its reduced picture: the eyes the
// host gets are where the finder placed them there, taken to the whole still's pixels exactly
// (its pixel centres), not the reduced picture's pixels multiplied up.
TEST_F(CaptureThroughLibrary, LargeHostPicturesGetTheFindersEyesToTheStillsPixel) {
    const struct {
        const char* name;
        double by;  // enlarged so, past the size from which a still is kept reduced
    } cases[] = {{"astronaut.png", 6}, {"grace_hopper.jpg", 4.4}, {"grace_hopper.jpg", 5.3}};
    Start(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " x" + std::to_string(c.by));
        const std::vector<uint8_t> sample = SampleBytes(c.name);
        CImageObject small;
        small.ReadMemory(sample.data(), sample.size());
        zrv::imaging::Similarity enlarge;
        enlarge.a = 1 / c.by;
        enlarge.tx = enlarge.ty = (1 / c.by - 1) / 2;
        const zrv::imaging::Picture big =
            zrv::imaging::warp(small.Snapshot(), enlarge, static_cast<int>(std::lround(small.Width() * c.by)),
                               static_cast<int>(std::lround(small.Height() * c.by)));
        const std::vector<uint8_t> still = zrv::imaging::jpeg::encode(big, 92);

        // Where the finder places the eyes on the picture the dialog searches.
        const auto kept = zrv::imaging::jpeg::StillJpeg::reencoded(still.data(), still.size(), 100);
        ASSERT_TRUE(kept);
        ASSERT_GT(kept->shownBy(), 1);
        zrv::imaging::FaceFinder finder(zrv::imaging::embeddedCascades());
        finder.setParameter(13, 0);
        finder.setParameter(11, 1);
        finder.setParameter(12, 90);
        zrv::imaging::EyePair found;
        ASSERT_TRUE(finder.findStill(kept->shown(), found));
        ASSERT_TRUE(found.placed);

        host.Reset();
        auto dialog = LaunchEx2(100, true, false, &still);
        HWND window = Opened(*dialog);
        ASSERT_NE(nullptr, window);
        for (int i = 0; i < 400 && !IsEnabled(window, IDC_ACCEPT); ++i) Sleep(25);
        ASSERT_TRUE(IsEnabled(window, IDC_ACCEPT));
        click(ZRV_BUTTON_ACCEPT);
        EXPECT_EQ(ZRVOK, dialog->Join());
        ASSERT_TRUE(host.WaitFor('R', 1, 10000));
        const Delivered accepted = host.OfKind('R')[0];
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR((found.at[k] + 0.5) * kept->shownBy() - 0.5, int32_t(accepted.words[5 + k]), 0.5 + 1e-9) << k;
    }
}

TEST_F(CaptureThroughLibrary, EveryFormatFrontalAndProfile) {
    // The astronaut portrait enlarged three times (1536 × 1536), about a camera still's eye distance.
    const std::vector<uint8_t> portrait = EnlargedPortrait();
    const struct {
        int format, width, height;
    } formats[] = {{0, 480, 600}, {1, 480, 640}, {2, 720, 960}, {3, 960, 1280}, {4, 384, 480},
                   {5, 420, 560}, {6, 300, 300}, {7, 531, 591}, {8, 591, 531}, {100, 1536, 1536}};
    // Accepted at quality 100, as the output callback has it.
    Start(nullptr, "", "", 100);
    for (bool frontal : {true, false}) {
        for (const auto& f : formats) {
            SCOPED_TRACE(std::to_string(f.format) + (frontal ? " frontal" : " profile"));
            host.Reset();
            auto dialog = LaunchEx2(f.format, frontal, false, &portrait);
            HWND window = Opened(*dialog);
            ASSERT_NE(nullptr, window);
            ASSERT_TRUE(host.WaitFor('C', 1, 30000));
            const bool output = frontal || f.format != 100;  // a region gives no output at the still's size
            for (int i = 0; i < 200 && !IsEnabled(window, IDC_ACCEPT); ++i) Sleep(25);
            ASSERT_EQ(output, IsEnabled(window, IDC_ACCEPT));
            if (!output) {
                click(ZRV_BUTTON_CANCEL);
                EXPECT_EQ(ZRVOK, dialog->Join());
                continue;
            }
            click(ZRV_BUTTON_ACCEPT);
            EXPECT_EQ(ZRVOK, dialog->Join());
            ASSERT_TRUE(host.WaitFor('R', 1, 10000));
            const Delivered accepted = host.OfKind('R')[0];
            const Size size = Decoded(accepted.jpeg);
            EXPECT_EQ(f.width, size.width);
            EXPECT_EQ(f.height, size.height);
            EXPECT_EQ(frontal ? 0u : 1u, accepted.words[28]);  // manual alignment
            if (!frontal) {
                EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}),
                          std::vector<uint32_t>(accepted.words.begin() + 5, accepted.words.begin() + 9));
            }
            if (frontal && f.format != 100) {
                const int32_t eyes[4] = {int32_t(accepted.words[5]), int32_t(accepted.words[6]),
                                         int32_t(accepted.words[7]), int32_t(accepted.words[8])};
                EXPECT_LT(EyeError(accepted.jpeg, eyes), 0.05);
            }
        }
    }
}

namespace {

// The left view's layout for a still of the given size: offset and scale.
struct Layout {
    // The same fit as in ViewPoint, kept as numbers so that regions can be computed and compared
    // after the dialog that was measured has closed.
    int ox, oy;
    double scale;
};
Layout ViewLayout(HWND view, int imageWidth, int imageHeight) {
    RECT rc{};
    GetClientRect(view, &rc);
    const double s = std::min(double(rc.right) / imageWidth, double(rc.bottom) / imageHeight);
    return {static_cast<int>((rc.right - imageWidth * s) / 2), static_cast<int>((rc.bottom - imageHeight * s) / 2), s};
}


// A key of the generic section, read from the file's text (not through the profile cache of
// this process).
int IniInt(const std::wstring& ini, const wchar_t* key) {
    std::ifstream in(Narrow(ini));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string name = Narrow(key) + "=";
    size_t at = 0;
    while ((at = text.find(name, at)) != std::string::npos) {
        // Only a match at the start of a line counts. "CroppingRectangleLeft1.2500=" also occurs
        // inside "SMTCroppingRectangleLeft1.2500=", and that hit has to be skipped or the two
        // modes would be mixed up. Section headers are not looked at, and the first matching line
        // wins.
        if (at == 0 || text[at - 1] == '\n') return atoi(text.c_str() + at + name.size());
        at += name.size();
    }
    // Marks a missing key. No region stored by these tests has this value, so a missing key fails
    // the comparison.
    return -999;
}

struct Rect {
    int left, top, right, bottom;
};

Rect StoredRegion(const std::wstring& ini, const std::wstring& prefix) {
    // The suffix 1.2500 is the height divided by the width of the output: 600 / 480 for format 0.
    // The helpers therefore read and write only the regions of formats with that shape.
    return {IniInt(ini, (prefix + L"Left1.2500").c_str()), IniInt(ini, (prefix + L"Top1.2500").c_str()),
            IniInt(ini, (prefix + L"Right1.2500").c_str()), IniInt(ini, (prefix + L"Bottom1.2500").c_str())};
}

std::string RegionKeys(const char* prefix, const Rect& r) {
    char text[400];
    // Yields four key lines without a section header, so the text has to follow one. Store appends
    // it to kNoZoom, which opens the generic section and ends with a line break.
    snprintf(text, sizeof text,
             "%sCroppingRectangleLeft1.2500=%d\n%sCroppingRectangleTop1.2500=%d\n"
             "%sCroppingRectangleRight1.2500=%d\n%sCroppingRectangleBottom1.2500=%d\n",
             prefix, r.left, prefix, r.top, prefix, r.right, prefix, r.bottom);
    return text;
}

}  // namespace

// The cropping region of a profile capture, read back from the settings file the dialog stores
// it in when it closes.
class ProfileRegion : public CaptureThroughLibrary {
protected:
    HWND window = nullptr;
    HWND left = nullptr;
    // Measured once in SetUp and used for each later dialog of the test. That holds because
    // Launch15 always asks for the same window size and the camera's still size does not change.
    Layout layout{};
    std::unique_ptr<DialogThread> dialog;
    std::wstring ini;
    // ViewLayout describes a picture fitted whole into the view, so zooming is switched off for
    // all the dialogs of this fixture.
    const std::string kNoZoom = "[Capture Module Generic Settings]\nEnableZoom=0\n";

    // A first dialog tells where the still will show in the left view.
    void SetUp() override {
        Start(&kPrCamera, "", kNoZoom);
        ini = library.Path() + L"\\ZrvPelorin.ini";
        Open(false);
        // Once the launch has given the dialog its size and the video runs.
        ASSERT_TRUE(WaitForLiveVideo(window));
        layout = ViewLayout(left, 2592, 1944);
        Close();
    }
    void Open(bool smt) {
        host.Reset();
        dialog = Launch15(0, false, smt ? ZRV_FLAG_SMT : 0);
        window = Opened(*dialog);
        ASSERT_NE(nullptr, window);
        left = GetDlgItem(window, IDC_LIVE_VIEW);
    }
    void Shoot() {
        ASSERT_TRUE(WaitForLiveVideo(window));
        ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
        ASSERT_TRUE(host.WaitFor('O', 1, 60000));
        ASSERT_TRUE(WaitForCaptureEnd(window));
    }
    void Close() {
        click(ZRV_BUTTON_CANCEL);
        EXPECT_EQ(ZRVOK, dialog->Join());
    }
    void Store(const Rect& normal, const Rect& smt) {
        library.Dir().WriteFile(L"ZrvPelorin.ini", kNoZoom + RegionKeys("", normal) + RegionKeys("SMT", smt));
    }
    // A region inside the shown image, in left-view pixels.
    Rect Inside(int left, int top, int width, int height) {
        return {layout.ox + left, layout.oy + top, layout.ox + left + width, layout.oy + top + height};
    }
};

TEST_F(ProfileRegion, StartsFromTheStoredRegionOfTheModeAndStoresItBack) {
    // The two regions differ in place and size, so a dialog that reads the wrong set of keys
    // cannot pass unnoticed.
    const Rect normal = Inside(30, 20, 120, 150), smt = Inside(40, 30, 80, 100);
    for (bool smtMode : {false, true}) {
        SCOPED_TRACE(smtMode ? "SMT" : "normal");
        Store(normal, smt);
        Open(smtMode);
        Shoot();
        const Delivered output = host.OfKind('O')[0];
        EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), Eyes(output));
        EXPECT_EQ(1u, output.words[25]);
        EXPECT_EQ(480, Decoded(output.jpeg).width);
        EXPECT_EQ(600, Decoded(output.jpeg).height);
        EXPECT_TRUE(WaitForMessage(window, L"Adjust the Cropping Region"));
        Screenshot(window, smtMode ? L"capture-profile-smt" : L"capture-profile");
        // A dialog that did not read its region would store the centred one it made itself.
        Close();
        const Rect n = StoredRegion(ini, L"CroppingRectangle"), m = StoredRegion(ini, L"SMTCroppingRectangle");
        // Both sets are compared in both modes, which also shows that closing in one mode leaves
        // the other mode's region alone.
        EXPECT_EQ((std::vector<int>{normal.left, normal.top, normal.right, normal.bottom}),
                  (std::vector<int>{n.left, n.top, n.right, n.bottom}));
        EXPECT_EQ((std::vector<int>{smt.left, smt.top, smt.right, smt.bottom}),
                  (std::vector<int>{m.left, m.top, m.right, m.bottom}));
    }
}

TEST_F(ProfileRegion, DragsAndArrowKeysMakeNewOutputs) {
    const Rect start = Inside(60, 40, 120, 150);
    Store(start, start);
    Open(false);
    Shoot();

    // A corner dragged almost onto the fixed one snaps to the minimum: 20 wide, trunc(20 × 600 / 480) high.
    Drag(left, POINT{start.right - 1, start.bottom - 1}, POINT{start.left + 5, start.top + 5});
    ASSERT_TRUE(host.WaitFor('O', 2, 20000));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), Eyes(host.OfKind('O')[1]));
    Close();
    Rect r = StoredRegion(ini, L"CroppingRectangle");
    EXPECT_EQ(start.left, r.left);
    EXPECT_EQ(start.top, r.top);
    // The minimum width decides and the height follows from the output's shape: 20 × 600 / 480 =
    // 25.
    EXPECT_EQ(start.left + 19, r.right);
    EXPECT_EQ(start.top + 25, r.bottom);

    // A move drag far past the image's top-left corner stops 2 pixels inside it.
    Store(start, start);
    Open(false);
    Shoot();
    // A press in the middle of the region moves it as a whole, whereas the one near a corner above
    // resized it. The unchanged width and height checked below confirm the difference.
    const POINT middle{(start.left + start.right) / 2, (start.top + start.bottom) / 2};
    Drag(left, middle, POINT{middle.x - 400, middle.y - 400});
    ASSERT_TRUE(host.WaitFor('O', 2, 20000));
    Close();
    r = StoredRegion(ini, L"CroppingRectangle");
    EXPECT_EQ(layout.ox + 2, r.left);
    EXPECT_EQ(layout.oy + 2, r.top);
    // Stopping at the edge must shift the region without shrinking it.
    EXPECT_EQ(start.right - start.left, r.right - r.left);
    EXPECT_EQ(start.bottom - start.top, r.bottom - r.top);

    // Arrow keys move it by the repeat count in still pixels.
    Store(start, start);
    Open(false);
    Shoot();
    HWND focus = GetDlgItem(window, 2);
    // The low 16 bits of lParam carry the repeat count, so a single message stands for 50 steps.
    // It is posted, not sent, so that it passes through the dialog's message loop, where keys are
    // dealt with before they reach the control.
    PostMessageW(focus, WM_KEYDOWN, VK_DOWN, 50);
    // The value a real release has: repeat count 1, with the two top bits saying that the key was
    // down and is now going up.
    PostMessageW(focus, WM_KEYUP, VK_DOWN, 0xC0000001);
    ASSERT_TRUE(host.WaitFor('O', 2, 20000));
    Close();
    r = StoredRegion(ini, L"CroppingRectangle");
    EXPECT_NEAR(start.left, r.left, 1);
    // The region moves in still pixels but is stored in view pixels, so the 50 steps are scaled:
    // at 0.154 they make about 7.7. The tolerance of 2 covers the rounding.
    EXPECT_NEAR(start.top + 50 * layout.scale, r.top, 2);
}

TEST_F(CaptureThroughLibrary, BackgroundSquaresAreCheckedDrawnAndExplained) {
    // Format 0 is 4:5; above the head the first picture is plain grey, the second the photograph's.
    const struct {
        int greyAbove;
        uint32_t backgroundOk;
    } cases[] = {{300, 1}, {0, 0}};
    // The settings (grey analysis on) come with a camera: the still is the painted picture.
    Start(&kPrCamera, "", "[Capture Module Generic Settings]\nGrayAnalysisMode=1\n", 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.greyAbove);
        host.Reset();
        const std::wstring file = library.Dir().File(L"sitter" + std::to_wstring(c.greyAbove) + L".jpg");
        const std::vector<uint8_t> picture = EnlargedPortrait(c.greyAbove);
        library.Dir().WriteFile(LibraryFolder::FileName(file), std::string(picture.begin(), picture.end()));
        ASSERT_EQ(0, sim->SetValue("Still", "Picture", Narrow(file).c_str()));
        auto dialog = LaunchEx2(0);
        HWND window = Opened(*dialog);
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(WaitForLiveVideo(window));
        ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
        ASSERT_TRUE(WaitForCaptureEnd(window));
        ASSERT_TRUE(IsEnabled(window, IDC_ACCEPT));
        if (c.backgroundOk) {
            // The pointer over the first square explains it.
            HWND right = GetDlgItem(window, IDC_OUTPUT_VIEW);
            Mouse(right, WM_MOUSEMOVE, ViewPoint(right, 480, 600, 28, 52), 0);
            EXPECT_TRUE(WaitForMessage(window, L"Background: plain mid-grey", 3000)) << Narrow(MessageLine(window));
            Screenshot(window, L"capture-background-squares");
        } else {
            // The failed check empties the line (its warning entry has no text).
            EXPECT_TRUE(MessageLine(window).empty()) << Narrow(MessageLine(window));
        }
        click(ZRV_BUTTON_ACCEPT);
        EXPECT_EQ(ZRVOK, dialog->Join());
        ASSERT_TRUE(host.WaitFor('R', 1, 10000));
        EXPECT_EQ(c.backgroundOk, host.OfKind('R')[0].words[35]);
    }
}

TEST_F(CaptureThroughLibrary, APortraitReachingAboveTheStillContinuesItsBackdrop) {
    // The eyes 150 px below the still's top, a plain grey backdrop above the head: format 0
    // runs off the top even with its eye line moved to the top of the full-frontal band.
    const std::vector<uint8_t> still = EnlargedPortrait(300, 150);
    Start(nullptr, "", "", 100);
    auto dialog = LaunchEx2(0, true, false, &still);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(host.WaitFor('C', 1, 30000));
    for (int i = 0; i < 200 && !IsEnabled(window, IDC_ACCEPT); ++i) Sleep(25);
    ASSERT_TRUE(IsEnabled(window, IDC_ACCEPT));
    click(ZRV_BUTTON_ACCEPT);
    EXPECT_EQ(ZRVOK, dialog->Join());
    ASSERT_TRUE(host.WaitFor('R', 1, 10000));
    const Delivered accepted = host.OfKind('R')[0];
    EXPECT_EQ(180u, accepted.words[6]);  // the eye line at 30 % of the height

    CImageObject portrait;
    portrait.ReadMemory(accepted.jpeg.data(), accepted.jpeg.size());
    const zrv::imaging::Picture p = portrait.Snapshot();
    ASSERT_EQ(480, p.width());
    ASSERT_EQ(600, p.height());
    // Along each edge, the longest run of flat white pixels and the top row's spread of grey.
    int longestWhite = 0, lowest = 255, highest = 0;
    for (int edge = 0; edge < 4; ++edge) {
        const int n = edge < 2 ? p.width() : p.height();
        for (int i = 0, run = 0; i < n; ++i) {
            const int x = edge < 2 ? i : (edge == 2 ? 0 : p.width() - 1);
            const int y = edge < 2 ? (edge == 0 ? 0 : p.height() - 1) : i;
            const uint8_t* px = p.row(y) + 3 * x;
            run = px[0] >= 250 && px[1] >= 250 && px[2] >= 250 ? run + 1 : 0;
            longestWhite = std::max(longestWhite, run);
            if (edge == 0)
                for (int k = 0; k < 3; ++k) lowest = std::min<int>(lowest, px[k]), highest = std::max<int>(highest, px[k]);
        }
    }
    EXPECT_LT(longestWhite, 8);
    EXPECT_GE(lowest, 110);
    EXPECT_LE(highest, 120);
    // What an operator sees above the head is the grey backdrop, and the check measures it.
    EXPECT_EQ(1u, accepted.words[35]) << "background check";
    const int32_t eyes[4] = {int32_t(accepted.words[5]), int32_t(accepted.words[6]), int32_t(accepted.words[7]),
                             int32_t(accepted.words[8])};
    EXPECT_LT(EyeError(accepted.jpeg, eyes), 0.05);
}

TEST_F(CaptureThroughLibrary, ACaptureWhoseDownloadFailsHandsOverNoEarlierCameraFile) {
    Start(&kEdCamera);
    auto dialog = LaunchEx2(1, true, true);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForLiveVideo(window));
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
    ASSERT_TRUE(WaitForCaptureEnd(window));
    ASSERT_EQ(1u, host.Count('C'));
    // Resume, then a second shot whose transfer fails: the output is made from the live frame.
    const unsigned framesBefore = sim->CallCount("EdsDownloadEvfImage");
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
    ASSERT_EQ(0, sim->SetValue("Faults", "EdsDownload", "0xA0"));
    // Live video again: frames are downloaded once more.
    for (int i = 0; i < 1500 && sim->CallCount("EdsDownloadEvfImage") < framesBefore + 3; ++i) Sleep(20);
    ASSERT_GE(sim->CallCount("EdsDownloadEvfImage"), framesBefore + 3) << "no live video after the resume";
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
    ASSERT_TRUE(host.WaitFor('C', 2, 30000));
    ASSERT_TRUE(WaitForCaptureEnd(window));
    EXPECT_TRUE(trace.Contains("_edsDownload failed, error = 160"));
    EXPECT_EQ(960, Decoded(host.OfKind('C')[1].jpeg).width);
    ASSERT_TRUE(IsEnabled(window, IDC_ACCEPT));
    click(ZRV_BUTTON_ACCEPT);
    EXPECT_EQ(ZRVOK, dialog->Join());
    ASSERT_TRUE(host.WaitFor('R', 1, 10000));
    const Delivered accepted = host.OfKind('R')[0];
    EXPECT_EQ(0u, accepted.words[3]);
    EXPECT_EQ(0u, accepted.words[4]);
}

namespace {

// Pixels of the face overlay's (and the eye marks') pure red in a view as the screen shows it,
// after the view has been painted afresh.
int RedPixels(HWND view) {
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // Nothing left to paint, and the view's thread back in its loop after the painting.
    WaitUntil([view] { return !GetUpdateRect(view, nullptr, FALSE); }, 10000);
    WaitForPostedMessages(view);
    const ScreenPixels shown = GrabWindow(view);
    int red = 0;
    for (COLORREF c : shown.pixels) red += c == RGB(255, 0, 0);
    return red;
}

// The view shows a square picture: the empty background beside it, left and right.
bool SquarePictureShown(HWND view) {
    const ScreenPixels shown = GrabWindow(view);
    const COLORREF empty = RGB(224, 224, 224);
    return shown.width > 10 && shown.At(4, shown.height / 2) == empty &&
           shown.At(shown.width - 5, shown.height / 2) == empty;
}

}  // namespace

// Launches that hand the dialog a picture of the host's, with the camera object in the states a
// host leaves it in.
class HostPictureLaunch : public CaptureThroughLibrary {
protected:
    // The library selecting PRSDK, with (`withSdk`) or without the simulator beside it, and no
    // export called yet: no camera object exists.
    void StartUntouched(bool withSdk) {
        if (withSdk) library.AddFromBin(kPrCamera.library);
        library.AddFromBin(L"ZrvPelorinRes_en.dll");
        library.Load();
        ZRV_SDK_INIT init{};
        init.SDKVER = kPrCamera.version;
        init.JpegQuality = 90;
        wcsncpy(init.INIPath, library.Path().c_str(), 259);
        ASSERT_EQ(ZRVOK, library.Api().InitCameraSDK(&init));
        click = reinterpret_cast<PFN_ZrvClickPelorinButton>(library.Export("ZrvClickPelorinButton"));
        host.Reset();
        trace.Clear();
    }
    // The host's picture has been worked on: an output picture is there to accept.
    bool OutputShown(HWND window) {
        for (int i = 0; i < 300 && !IsEnabled(window, IDC_ACCEPT); ++i) Sleep(50);
        return IsEnabled(window, IDC_ACCEPT);
    }
    // One host-picture launch through to Accept; the launch's result.
    long AcceptHostPicture(const std::vector<uint8_t>& picture) {
        auto dialog = LaunchEx2(0, true, true, &picture);
        HWND window = Opened(*dialog);
        if (!window) return -1;
        EXPECT_TRUE(OutputShown(window));
        click(ZRV_BUTTON_ACCEPT);
        return dialog->Join();
    }
    std::string Ini() { return library.Dir().ReadFile(L"ZrvPelorin.ini"); }
};

TEST_F(HostPictureLaunch, AHostPictureAfterACameraCaptureCarriesNoCameraFile) {
    Start(&kPrCamera);
    auto dialog = LaunchEx2(1, true, true);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForLiveVideo(window));
    ASSERT_EQ(ZRVOK, click(ZRV_BUTTON_CAPTURE));
    ASSERT_TRUE(WaitForCaptureEnd(window));
    ASSERT_TRUE(IsEnabled(window, IDC_ACCEPT));
    click(ZRV_BUTTON_ACCEPT);
    EXPECT_EQ(ZRVOK, dialog->Join());
    ASSERT_TRUE(host.WaitFor('R', 1, 10000));
    ASSERT_GT(host.OfKind('R')[0].raw.size(), 0u);  // the camera's file with the camera's picture

    host.Reset();
    EXPECT_EQ(ZRVOK, AcceptHostPicture(SampleBytes("grace_hopper.jpg")));
    ASSERT_TRUE(host.WaitFor('R', 1, 10000));
    const Delivered accepted = host.OfKind('R')[0];
    EXPECT_EQ(0u, accepted.words[3]);  // pRaw
    EXPECT_EQ(0u, accepted.words[4]);  // cbRaw
    EXPECT_TRUE(accepted.raw.empty());
}

struct HandedCamera {
    const char* name;
    const CameraCase* sdk;
    const char* sessionEnd;  // the SDK call that ends the session
    bool connectedBefore;
    int keepConnected;
    bool captures;      // Capture resumes live video and then takes a still
    bool disconnected;  // closing ends the session
};

class HandedCameraStates : public HostPictureLaunch, public testing::WithParamInterface<HandedCamera> {};

TEST_P(HandedCameraStates, TheDialogDrivesTheCameraObjectItIsHanded) {
    const HandedCamera c = GetParam();
    const std::vector<uint8_t> portrait = EnlargedPortrait();
    Start(c.sdk);
    if (c.connectedBefore) {
        ASSERT_EQ(ZRVOK, library.Api().ConnectPelorinCamera());
    }
    sim->ClearCallLog();
    auto dialog = LaunchEx2(0, true, false, &portrait, 0, c.keepConnected);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(OutputShown(window));
    // The host's square picture stays in view, with the face and eye overlay on it.
    HWND left = GetDlgItem(window, IDC_LIVE_VIEW);
    EXPECT_TRUE(SquarePictureShown(left));
    EXPECT_GT(RedPixels(left), 200);

    click(ZRV_BUTTON_CAPTURE);  // the still is shown: back to live video, or no camera
    if (c.captures) {
        // The camera's wider live frames take the host's square picture's place.
        const DWORD start = GetTickCount();
        while (SquarePictureShown(left) && GetTickCount() - start < 30000) Sleep(20);
        EXPECT_FALSE(SquarePictureShown(left));
        click(ZRV_BUTTON_CAPTURE);
        ASSERT_TRUE(host.WaitFor('C', 2, 60000));
        ASSERT_TRUE(WaitForCaptureEnd(window));
        EXPECT_EQ(c.sdk->stillWidth, Decoded(host.OfKind('C')[1].jpeg).width);
    } else {
        EXPECT_TRUE(WaitForMessage(window, L"Camera Not Connected or Powered OFF."));
    }
    click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, dialog->Join());
    EXPECT_EQ(c.disconnected ? 1u : 0u, sim->CallCount(c.sessionEnd));
    const std::string ini = Ini();
    EXPECT_NE(std::string::npos, ini.find("ZoomPosition=")) << ini;
    EXPECT_EQ(c.connectedBefore, ini.find("VideoToCaptureFactor=") != std::string::npos) << ini;
}

INSTANTIATE_TEST_SUITE_P(HostPicture, HandedCameraStates,
                         testing::Values(HandedCamera{"NotConnected", &kPrCamera, "PR_DisconnectCamera", false, 0, false, false},
                                         HandedCamera{"Connected", &kPrCamera, "PR_DisconnectCamera", true, 0, true, true},
                                         HandedCamera{"ConnectedAndKept", &kPrCamera, "PR_DisconnectCamera", true, 1, true, false},
                                         HandedCamera{"EdsdkConnected", &kEdCamera, "EdsCloseSession", true, 0, true, true},
                                         HandedCamera{"CdsdkConnected", &kCdCamera, "CDCloseSource", true, 0, true, true}),
                         [](const testing::TestParamInfo<HandedCamera>& info) { return std::string(info.param.name); });

TEST_F(HostPictureLaunch, AnyButtonDownOnTheStillHidesTheFaceOverlay) {
    Start(&kPrCamera);
    const std::vector<uint8_t> portrait = EnlargedPortrait();
    auto dialog = LaunchEx2(0, true, false, &portrait);
    HWND window = Opened(*dialog);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(OutputShown(window));
    HWND left = GetDlgItem(window, IDC_LIVE_VIEW);
    const int drawn = RedPixels(left);
    ASSERT_GT(drawn, 200);
    const POINT corner{5, 5};
    for (UINT down : {WM_RBUTTONDOWN, WM_MBUTTONDOWN}) {
        SCOPED_TRACE(down == WM_RBUTTONDOWN ? "right" : "middle");
        Mouse(left, down, corner, down == WM_RBUTTONDOWN ? MK_RBUTTON : MK_MBUTTON);
        EXPECT_LT(RedPixels(left), drawn - 150);
        Mouse(left, down + 1, corner, 0);
        EXPECT_EQ(drawn, RedPixels(left));
    }
    click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, dialog->Join());
}

TEST_F(HostPictureLaunch, TheCameraObjectALaunchBuildsIsTheOneLaterExportsUse) {
    StartUntouched(true);
    EXPECT_EQ(ZRVOK, AcceptHostPicture(SampleBytes("grace_hopper.jpg")));
    EXPECT_EQ(1, library.Api().InitBCamera());
    EXPECT_EQ(ZRVOK, library.Api().ConnectPelorinCamera());
    EXPECT_EQ(1, trace.Count("Inside BCamera Constructor"));
}

TEST_F(HostPictureLaunch, HostPicturesNeedNoCameraSdkLaunchAfterLaunch) {
    StartUntouched(false);
    const std::vector<uint8_t> picture = SampleBytes("grace_hopper.jpg");
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        host.Reset();
        ASSERT_EQ(ZRVOK, AcceptHostPicture(picture));
        ASSERT_TRUE(host.WaitFor('R', 1, 10000));
        EXPECT_EQ(480, Decoded(host.OfKind('R')[0].jpeg).width);
    }
    EXPECT_EQ(0, trace.Count("Inside ZrvLaunchPelorinDialogEx2, Required Canon Camera SDK Not Loaded......"));
    // A camera launch still needs the camera's SDK.
    auto dialog = LaunchEx2(0);
    EXPECT_EQ(static_cast<long>(ZRV_E_SDK_NOT_LOADED), dialog->Join());
    EXPECT_TRUE(trace.Contains("Inside ZrvLaunchPelorinDialogEx2, Required Canon Camera SDK Not Loaded......"));
}

TEST_F(ProfileRegion, ARegionAboveOrLeftOfTheViewIsStoredBack) {
    const Rect stored{-6, -4, 150, 180};
    Store(stored, stored);
    Open(false);
    // Only what the closing dialog writes is found afterwards.
    library.Dir().WriteFile(L"ZrvPelorin.ini", kNoZoom);
    Close();
    const Rect r = StoredRegion(ini, L"CroppingRectangle");
    EXPECT_EQ((std::vector<int>{-6, -4, 150, 180}), (std::vector<int>{r.left, r.top, r.right, r.bottom}));
}
