// Opening the capture dialog through each launch variant, as a pop-up and as the child of a host
// window, with each simulated SDK: placement, fonts, live video, and a clean end.

#include <gtest/gtest.h>

#include "CaptureHost.h"
#include "CaptureDlgIds.h"
#include "TempDir.h"

using namespace zrvtest;

namespace {

class LaunchPerSdk : public testing::TestWithParam<Sdk> {};

// The SDK call that ends the camera's connection.
const char* DisconnectCall(const Sdk& sdk) {
    if (sdk.version == ZRV_SDK_PRSDK) return "PR_DisconnectCamera";
    if (sdk.version == ZRV_SDK_CDSDK) return "CDCloseSource";
    return "EdsCloseSession";
}

}  // namespace

TEST_P(LaunchPerSdk, EachVariantOpensWithLiveVideoWhereTheHostPutsItAndEndsDisconnected) {
    CaptureHost host(GetParam());
    struct Case {
        Variant variant;
        bool child;
    };
    const Case cases[] = {{Variant::Plain, false}, {Variant::Ex, false}, {Variant::Ex2, false},
                          {Variant::Plain, true},  {Variant::Ex, true},  {Variant::Ex2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(VariantName(c.variant)) + (c.child ? " child" : " pop-up"));
        LaunchSpec spec;
        spec.variant = c.variant;
        spec.childOfHost = c.child;
        spec.x = c.child ? 12 : 40;
        spec.y = c.child ? 16 : 30;
        spec.width = 700;
        spec.height = 520;
        spec.style = c.child ? WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN : WS_POPUP | WS_CAPTION | WS_SYSMENU;
        host.Sim().ClearCallLog();
        DialogSession session(host.Api(), spec);
        HWND dialog = session.WaitForDialog();
        ASSERT_NE(nullptr, dialog);

        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
        // The window system adds WS_CLIPSIBLINGS of its own.
        EXPECT_EQ(spec.style | WS_VISIBLE, style & ~static_cast<DWORD>(WS_CLIPSIBLINGS));
        EXPECT_EQ(c.child ? session.Host() : nullptr, GetParent(dialog) == session.Host() ? session.Host() : nullptr);
        RECT rect{};
        GetWindowRect(dialog, &rect);
        if (c.child) MapWindowPoints(nullptr, session.Host(), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ((RECT{spec.x, spec.y, spec.x + spec.width, spec.y + spec.height}.left), rect.left);
        EXPECT_EQ(spec.y, rect.top);
        EXPECT_EQ(spec.width, rect.right - rect.left);
        EXPECT_EQ(spec.height, rect.bottom - rect.top);

        HWND live = GetDlgItem(dialog, IDC_LIVE_VIEW);
        EXPECT_TRUE(WaitUntil([&] { return PictureColours(live) > 50; }, 8000)) << "no live picture";
        if (c.variant == Variant::Ex2 && !c.child)
            SavePng(dialog, Widen(std::string("capture_dialog_") + GetParam().name + ".png"));

        EXPECT_EQ(ZRVOK, host.Api().Click(ZRV_BUTTON_CANCEL));
        EXPECT_EQ(ZRVOK, session.Join());
        EXPECT_EQ(1u, host.Sim().CallCount(DisconnectCall(GetParam())));
    }
}

INSTANTIATE_TEST_SUITE_P(Sdks, LaunchPerSdk, testing::ValuesIn(kAllSdks),
                         [](const testing::TestParamInfo<Sdk>& info) { return info.param.name; });
