// The dialog exports' refusals that come before any dialog or camera: the SDK guard and the
// Ex2 record checks. In a process of their own, where no simulated SDK has been loaded (the
// library would find one already loaded by its name).

#include <gtest/gtest.h>

#include <functional>

#include "LibraryFolder.h"
#include "TraceCapture.h"
#include "ZrvPelorin.h"

using namespace zrvtest;

TEST(DialogGuard, TheGuardedDialogExportsRefuseWhenTheSelectedSdkIsMissing) {
    TraceCapture trace;
    LibraryFolder library;  // PRSDK by default, and no PRSDK.dll beside the library
    library.Load();
    auto launch = reinterpret_cast<PFN_ZrvLaunchPelorinDialog>(library.Export("ZrvLaunchPelorinDialog"));
    auto launchEx = reinterpret_cast<PFN_ZrvLaunchPelorinDialogEx>(library.Export("ZrvLaunchPelorinDialogEx"));
    auto launchEx2 = reinterpret_cast<PFN_ZrvLaunchPelorinDialogEx2>(library.Export("ZrvLaunchPelorinDialogEx2"));
    auto destroy = reinterpret_cast<PFN_ZrvDestroyPelorinDialog>(library.Export("ZrvDestroyPelorinDialog"));
    auto resume = reinterpret_cast<PFN_ZrvResumePelorinDialogVideo>(library.Export("ZrvResumePelorinDialogVideo"));
    ZRV_LAUNCH_INPUTS inputs{};
    inputs.dwSize = sizeof inputs;
    struct Case {
        const char* name;
        std::function<ZRVRESULT()> call;
    };
    const Case cases[] = {
        {"ZrvLaunchPelorinDialog",
         [&] { return launch(nullptr, 0, 0, 640, 480, 0, 0, 0, 1, 0, 0, 1, nullptr, nullptr, nullptr); }},
        {"ZrvLaunchPelorinDialogEx",
         [&] { return launchEx(nullptr, 0, 0, 0, 640, 480, 0, 0, 0, 1, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr); }},
        {"ZrvLaunchPelorinDialogEx2", [&] { return launchEx2(nullptr, &inputs); }},
        {"ZrvDestroyPelorinDialog", [&] { return destroy(); }},
        {"ZrvResumePelorinDialogVideo", [&] { return resume(); }},
    };
    for (const Case& c : cases) {
        trace.Clear();
        EXPECT_EQ(ZRV_E_SDK_NOT_LOADED, c.call()) << c.name;
        EXPECT_EQ(std::vector<std::string>{std::string("Inside ") + c.name + ", Required Canon Camera SDK Not Loaded......"},
                  trace.LinesStartingWith("Inside Zrv"))
            << c.name;
    }
    EXPECT_FALSE(trace.Contains("Inside ZrvLaunchPelorinDialogEx, RAW Not Supported......")) << "the guard comes first";
}

// The Ex2 record is checked before anything else, before a camera object exists.
TEST(LaunchRecord, ANullOrMisSizedRecordIsRefusedBeforeTheCameraObjectIsBuilt) {
    TraceCapture trace;
    LibraryFolder library;
    library.Load();
    auto ex2 = reinterpret_cast<PFN_ZrvLaunchPelorinDialogEx2>(library.Export("ZrvLaunchPelorinDialogEx2"));
    ASSERT_NE(nullptr, ex2);
    ZRV_LAUNCH_INPUTS inputs{};
    struct Case {
        unsigned long size;
        const char* line;
    };
    const Case cases[] = {{0, "ZrvLaunchPelorinDialogEx2 lpInputs is NULL"},
                          {76, "ZrvLaunchPelorinDialogEx2 invalid input structure size"},
                          {84, "ZrvLaunchPelorinDialogEx2 invalid input structure size"}};
    for (const Case& c : cases) {
        trace.Clear();
        inputs.dwSize = c.size;
        EXPECT_EQ(ZRV_E_INVALID_ARG, ex2(nullptr, c.size ? &inputs : nullptr)) << c.size;
        EXPECT_EQ(std::vector<std::string>{c.line}, trace.Lines()) << c.size;
    }
}
