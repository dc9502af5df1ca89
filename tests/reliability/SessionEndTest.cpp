// How a camera session ends when the host ends it: the dialog destroyed while a still is on its
// way from the camera, the library unloaded with the camera kept connected, the library loaded
// and unloaded over and over with the simulators beside it.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "HostHarness.h"
#include "LibraryFolder.h"
#include "ProcessCounts.h"
#include "SimCamera.h"


using namespace zrvtest;

namespace {

struct TransferCase {
    const char* name;
    const Sdk* sdk;
    const char* scenario;  // added to the quick camera
    const char* transfer;  // the SDK call that brings the still over
    std::vector<std::string> sessionEnd;  // the calls that end the session
};

std::vector<TransferCase> TransferCases() {
    return {
        {"EDSDK", &kEdsdk, "", "EdsDownload", {"EdsCloseSession", "EdsTerminateSDK"}},
        {"PRSDK", &kPrsdk, "", "PR_RC_GetReleasedData",
         {"PR_TerminateReleaseControl", "PR_DisconnectCamera", "PR_FinishSDK"}},
        // Two items a shot: the first is shown while the second is still to come.
        {"CDSDK", &kCdsdk, "[Camera]\nReleaseItems = 2\n", "CDGetReleasedData",
         {"CDExitReleaseControl", "CDCloseSource"}},
    };
}

class DestroyDuringTransfer : public testing::TestWithParam<TransferCase> {};

struct ClickRun {
    PFN_ZrvClickPelorinButton click;
    int button;
};

DWORD WINAPI ClickOnItsOwnThread(LPVOID p) {
    auto* run = static_cast<ClickRun*>(p);
    run->click(run->button);
    return 0;
}

// The dialog is destroyed from another of the host's threads one second into a transfer that
// takes three: the session ends after the transfer call has returned, and once the destroy
// has returned nothing more reaches the host.
TEST_P(DestroyDuringTransfer, EndsTheSessionAfterTheTransferAndDeliversNothingAfterwards) {
    const TransferCase& c = GetParam();
    Host host(*c.sdk, std::string(kQuickCamera) + c.scenario + "[Delays]\n" + c.transfer + " = 3000\n");
    ASSERT_TRUE(host.dialog.Complete()) << "capture dialog exports missing";
    Deliveries& d = Recorded();
    d.Reset();
    std::atomic<bool> destroyed{false};
    std::atomic<int> afterDestroy{0};
    d.onCaptured = [&] { afterDestroy += destroyed ? 1 : 0; };
    d.onLive = [&] { afterDestroy += destroyed ? 1 : 0; };
    d.onAccepted = [&] { afterDestroy += destroyed ? 1 : 0; };
    {
        Launch launch(host, FrontalInputs());
        ASSERT_TRUE(launch.Opened());
        ASSERT_TRUE(launch.WaitLive(15000));
        ClickRun run{host.dialog.Click, ZRV_BUTTON_CAPTURE};
        HANDLE clicking = CreateThread(nullptr, 0, ClickOnItsOwnThread, &run, 0, nullptr);
        ASSERT_TRUE(WaitFor([&] { return host.sim->CallCount(c.transfer) > 0; }, 20000)) << "no transfer";
        WaitFor([] { return false; }, 1000);
        const ZRVRESULT result = host.dialog.Destroy();
        destroyed = true;
        EXPECT_EQ(ZRVOK, result);
        EXPECT_TRUE(launch.WaitReturned(20000)) << "the launch did not return";
        EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(clicking, 0) == WAIT_OBJECT_0; }, 20000));
        CloseHandle(clicking);
    }
    d.WaitIdle(15000);
    EXPECT_EQ(0, afterDestroy.load()) << "deliveries started after ZrvDestroyPelorinDialog returned";

    const std::vector<SimCall> calls = host.sim->Calls();
    size_t transferReturned = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == c.transfer) transferReturned = i;
    ASSERT_LT(transferReturned, calls.size()) << CallsOfNote(host.sim->Log());
    for (const std::string& end : c.sessionEnd) {
        size_t at = calls.size();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == end) at = i;
        EXPECT_LT(at, calls.size()) << end << " not called\n" << CallsOfNote(host.sim->Log());
        EXPECT_GT(at, transferReturned) << end << " ran inside " << c.transfer << "\n" << CallsOfNote(host.sim->Log());
    }
    // Every SDK answers 0x61 for a handle that is no longer open.
    for (const SimCall& call : calls)
        EXPECT_NE("00000061", call.result) << call.line << " went to a closed session";
}

INSTANTIATE_TEST_SUITE_P(EachSdk, DestroyDuringTransfer, testing::ValuesIn(TransferCases()),
                         [](const testing::TestParamInfo<TransferCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

size_t LastIndexOf(const std::vector<SimCall>& calls, const std::string& name) {
    size_t at = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == name) at = i;
    return at;
}

// A host that keeps the EDSDK camera connected across launches and then unloads the library:
// the unload ends the session (live view with it) and the library goes.
TEST(KeepConnectedUnload, TheLibraryGoesAndTheSessionEndsWithIt) {
    Host host(kEdsdk, kQuickCamera);
    ASSERT_TRUE(host.dialog.Complete()) << "capture dialog exports missing";
    Deliveries& d = Recorded();
    d.Reset();
    ZRV_LAUNCH_INPUTS inputs = FrontalInputs();
    inputs.bKeepConnected = 1;
    {
        Launch launch(host, inputs);
        ASSERT_TRUE(launch.Opened());
        ASSERT_TRUE(launch.WaitLive(15000));
        ASSERT_TRUE(launch.Click(ZRV_BUTTON_CAPTURE, 30000));
        ASSERT_TRUE(WaitFor([&] { return launch.Enabled(IDC_ACCEPT); }, 15000)) << CallsOfNote(host.sim->Log());
        ASSERT_TRUE(launch.Click(ZRV_BUTTON_ACCEPT, 30000));
        ASSERT_TRUE(launch.WaitReturned(15000));
    }
    ASSERT_TRUE(d.WaitIdle(15000));
    ASSERT_EQ(1, d.accepted.load());
    // Still connected, live view running for the next launch.
    ASSERT_TRUE(WaitFor([&] { return host.sim->CallCount("EdsDownloadEvfImage") > 0; }, 5000));

    const std::wstring path = host.library.LibraryPath();
    const DWORD unloading = GetTickCount();
    host.library.Unload();
    printf("FreeLibrary returned after %lu ms\n", GetTickCount() - unloading);
    // A delivery thread that is only now ending may hold the library a moment longer.
    EXPECT_TRUE(WaitFor([&] { return GetModuleHandleW(path.c_str()) == nullptr; }, 10000))
        << "ZrvPelorin.dll is still mapped after FreeLibrary";
    const size_t framesAtUnload = host.sim->CallCount("EdsDownloadEvfImage");
    WaitFor([] { return false; }, 500);
    const std::vector<SimCall> calls = host.sim->Calls();
    const size_t closed = LastIndexOf(calls, "EdsCloseSession"), terminated = LastIndexOf(calls, "EdsTerminateSDK");
    EXPECT_LT(closed, calls.size()) << "the session was not closed\n" << CallsOfNote(host.sim->Log());
    EXPECT_LT(terminated, calls.size()) << "the SDK was not terminated";
    EXPECT_EQ(framesAtUnload, host.sim->CallCount("EdsDownloadEvfImage")) << "live view goes on";
    EXPECT_LT(LastIndexOf(calls, "EdsDownloadEvfImage"), closed) << "frames asked for after the session closed";
}

}  // namespace

namespace {

// A host that loads the library, connects, disconnects and unloads it, over and over: each
// unload takes the simulated SDK with it, and nothing of either stays behind.
class LibraryCycles : public testing::TestWithParam<const Sdk*> {};

TEST_P(LibraryCycles, LoadConnectUnloadLeavesNoHandlesThreadsOrMemoryBehind) {
    const Sdk& sdk = *GetParam();
    LibraryFolder library;
    library.AddFromBin(sdk.library);
    const std::wstring simPath = library.Path() + L"\\" + sdk.library;
    constexpr int kCycles = 12;
    struct Figures {
        DWORD handles, threads;
        SIZE_T committed;
    };
    std::vector<Figures> figures;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        library.Load();
        ZRV_SDK_INIT init{};
        init.SDKVER = sdk.version;
        wcsncpy(init.INIPath, library.Path().c_str(), 259);
        ASSERT_EQ(ZRVOK, library.Api().InitCameraSDK(&init));
        ASSERT_EQ(ZRVOK, library.Api().ConnectPelorinCamera()) << "cycle " << cycle;
        {
            SimCamera sim(simPath);
            // Live view started (PRSDK, CDSDK: frames pushed; EDSDK pulls none without a window).
            const char* live = sdk.version == ZRV_SDK_EDSDK   ? "EdsOpenSession"
                               : sdk.version == ZRV_SDK_PRSDK ? "PR_RC_StartViewFinder"
                                                             : "CDStartViewfinder";
            EXPECT_EQ(1u, sim.CallCount(live)) << "cycle " << cycle;
            WaitFor([] { return false; }, 200);  // a few frames
        }
        EXPECT_EQ(ZRVOK, library.Api().DisconnectPelorinCamera());
        library.Api().ReleaseCameraSDK();
        library.Unload();
        // The simulator's threads hold it until they have exited.
        ASSERT_TRUE(WaitFor([&] { return GetModuleHandleW(simPath.c_str()) == nullptr; }, 10000))
            << sdk.name << " still loaded after cycle " << cycle;
        figures.push_back({ProcessHandleCount(), ThreadCount(), CommittedBytes()});
    }
    const Figures& first = figures[1];  // Wine's own caches fill in the first cycle
    const Figures& last = figures.back();
    printf("%s, cycles 2 to %d: handles %lu -> %lu, threads %lu -> %lu, committed %lu -> %lu KiB\n", sdk.name,
           kCycles, first.handles, last.handles, first.threads, last.threads,
           static_cast<unsigned long>(first.committed / 1024), static_cast<unsigned long>(last.committed / 1024));
    EXPECT_LE(last.threads, first.threads) << "threads grow";
    EXPECT_LE(last.committed, first.committed + 4u * 1024 * 1024) << "committed memory grows";

    // The simulator by itself, loaded, asked and unloaded by the host: not one handle stays.
    DWORD handles = 0;
    for (int cycle = 1; cycle <= 4; ++cycle) {
        HMODULE sim = LoadLibraryW(simPath.c_str());
        ASSERT_NE(nullptr, sim);
        auto count = reinterpret_cast<unsigned (__stdcall*)(const char*)>(GetProcAddress(sim, "ZrvSim_GetCallCount"));
        ASSERT_NE(nullptr, count);
        EXPECT_EQ(0u, count("PR_StartSDK"));
        FreeLibrary(sim);
        ASSERT_TRUE(WaitFor([&] { return GetModuleHandleW(simPath.c_str()) == nullptr; }, 10000));
        if (cycle == 2) handles = ProcessHandleCount();
    }
    EXPECT_EQ(handles, ProcessHandleCount()) << "handles left by each load of " << sdk.name;
}

INSTANTIATE_TEST_SUITE_P(EachSdk, LibraryCycles, testing::Values(&kEdsdk, &kPrsdk, &kCdsdk),
                         [](const testing::TestParamInfo<const Sdk*>& i) { return std::string(i.param->name); });

}  // namespace
