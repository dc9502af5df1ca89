// Connecting and disconnecting through the exports, with the simulated SDKs as the camera; the
// simulators' call logs show the SDK calls the library made.

#include <gtest/gtest.h>

#include <memory>

#include <windows.h>

#include "LibraryFolder.h"
#include "ProcessCounts.h"
#include "camera/BCamera.h"
#include "Registry.h"
#include "Sdks.h"
#include "SimCamera.h"
#include "TraceCapture.h"

using namespace zrvtest;

namespace {

class Connection : public testing::Test {
protected:
    Watchdog watchdog{90};
    TraceCapture trace;
    RegistryValues registry;
    LibraryFolder lib;
    std::unique_ptr<SimCamera> sim;

    // The library with the simulated SDK beside it, the camera object built, the simulator
    // reset to `scenario`.
    const ZrvApi& Start(const Sdk& sdk, const std::string& scenario = "") {
        lib.AddFromBin(sdk.library);
        lib.Load();
        ZRV_SDK_INIT init{};
        init.SDKVER = sdk.version;
        lib.Api().InitCameraSDK(&init);
        lib.Api().InitBCamera();
        sim = std::make_unique<SimCamera>(lib.Dir().File(sdk.library));
        sim->LoadScenario(scenario);
        sim->ClearCallLog();
        trace.Clear();
        return lib.Api();
    }
    void TearDown() override {
        if (lib.Module()) lib.Api().ReleaseCameraSDK();
        sim.reset();
    }
};

}  // namespace

TEST(ModelName, TakenOnlyWhenItsEndsDiffer) {
    const struct {
        const wchar_t* name;
        bool accepted;
    } cases[] = {
        {L"", false},
        {L"G9", false},
        {L"Canon", false},
        {L"Canon PowerShot G9", true},
        {L"Canon ", true},
        {L"ABCDEABCDE", false},
        {L"ABCDEABCDEX", false},  // only the first ten characters count
        {L"AAAAAA", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.accepted, ModelNameAccepted(c.name)) << Narrow(c.name);
}

// --- PRSDK -------------------------------------------------------------------------------

TEST_F(Connection, PrsdkConnectsStepByStepAndDisconnectsInOrder) {
    const ZrvApi& api = Start(kPrsdk);
    ASSERT_EQ(ZRVOK, api.ConnectPelorinCamera());
    EXPECT_TRUE(trace.Contains("-----Camera Model Name----- Canon PowerShot G9"));
    EXPECT_TRUE(trace.Contains("-----FIRMWARE VERSION----- = 16777216")) << JoinLines(trace.Lines());
    EXPECT_EQ((std::vector<std::string>{"PR_StartSDK", "PR_GetDeviceList", "PR_CreateCameraObject",
                                        "PR_SetEventCallBack", "PR_ConnectCamera",
                                        "PR_InitiateReleaseControl", "PR_RC_StartViewFinder",
                                        "PR_SetDevicePropValue", "PR_GetDevicePropValue"}),
              sim->CallNames());
    std::vector<SimCall> calls = sim->Calls();
    EXPECT_NE(std::string::npos, calls[7].arguments.find("0xD029, 2")) << calls[7].line;
    EXPECT_NE(std::string::npos, calls[8].arguments.find("0xD031")) << calls[8].line;

    sim->ClearCallLog();
    EXPECT_EQ(ZRVOK, api.DisconnectPelorinCamera());
    EXPECT_EQ((std::vector<std::string>{"PR_RC_TermViewFinder", "PR_TerminateReleaseControl",
                                        "PR_ClearEventCallBack", "PR_DisconnectCamera", "PR_FinishSDK"}),
              sim->CallNames());
    // Nothing left to close: still success, and nothing is sent.
    sim->ClearCallLog();
    EXPECT_EQ(ZRVOK, api.DisconnectPelorinCamera());
    EXPECT_EQ(std::vector<std::string>{}, sim->CallNames());
}

TEST_F(Connection, ConnectingAConnectedCameraDisconnectsFirst) {
    const ZrvApi& api = Start(kPrsdk);
    ASSERT_EQ(ZRVOK, api.ConnectPelorinCamera());
    sim->ClearCallLog();
    ASSERT_EQ(ZRVOK, api.ConnectPelorinCamera());
    EXPECT_EQ((std::vector<std::string>{"PR_DisconnectCamera", "PR_FinishSDK", "PR_StartSDK",
                                        "PR_ConnectCamera"}),
              OnlyThese(sim->CallNames(), {"PR_DisconnectCamera", "PR_FinishSDK", "PR_StartSDK",
                                           "PR_ConnectCamera"}));
}

TEST_F(Connection, PrsdkWithoutCameraFailsAndLetsGoOfWhatItOpened) {
    const ZrvApi& api = Start(kPrsdk, "[Camera]\nPresent = 0\n");
    EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    std::vector<std::string> names = sim->CallNames();
    EXPECT_EQ(std::vector<std::string>{}, OnlyThese(names, {"PR_ConnectCamera", "PR_RC_StartViewFinder"}));
}

TEST_F(Connection, PrsdkFailureWhileOpeningClosesTheCameraObject) {
    const ZrvApi& api = Start(kPrsdk, "[Faults]\nPR_InitiateReleaseControl = 0x81\n");
    EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    std::vector<std::string> names = sim->CallNames();
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{"PR_DisconnectCamera", "PR_ClearEventCallBack", "PR_DestroyCameraObject",
                                        "PR_FinishSDK"}),
              std::vector<std::string>(names.end() - 4, names.end()));
    // The camera can be connected once the fault is gone.
    sim->SetValue("Faults", "PR_InitiateReleaseControl", "none");
    EXPECT_EQ(ZRVOK, api.ConnectPelorinCamera());
}

TEST_F(Connection, PrsdkRefusingToDisconnectKeepsTheCameraConnected) {
    const ZrvApi& api = Start(kPrsdk);
    ASSERT_EQ(ZRVOK, api.ConnectPelorinCamera());
    sim->SetValue("Faults", "PR_ClearEventCallBack", "0x02");
    sim->ClearCallLog();
    EXPECT_EQ(ZRV_E_DISCONNECT_CAMERA, api.DisconnectPelorinCamera());
    EXPECT_EQ(std::vector<std::string>{}, OnlyThese(sim->CallNames(), {"PR_DisconnectCamera", "PR_FinishSDK"}));
    // Still marked connected: connecting again first tries to disconnect.
    sim->SetValue("Faults", "PR_ClearEventCallBack", "none");
    sim->ClearCallLog();
    api.ConnectPelorinCamera();
    std::vector<std::string> names = sim->CallNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ("PR_RC_TermViewFinder", names.front());
}

TEST_F(Connection, PrsdkStartFailureUnloadsTheSdk) {
    const ZrvApi& api = Start(kPrsdk, "[Faults]\nPR_StartSDK = 0x02\n");
    EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    EXPECT_EQ(ZRV_E_SDK_NOT_LOADED, api.ConnectPelorinCamera());
    EXPECT_TRUE(trace.Contains("Inside ZrvConnectPelorinCamera, Required Canon Camera SDK Not Loaded......"));
}

// --- CDSDK -------------------------------------------------------------------------------

TEST_F(Connection, CdsdkConnectsWalkingTheVolumesAndDisconnects) {
    const ZrvApi& api = Start(kCdsdk);
    ASSERT_EQ(ZRVOK, api.ConnectPelorinCamera());
    const std::vector<std::string> expected = {
        "CDEnumDeviceReset", "CDGetDeviceCount", "CDEnumDeviceNext", "CDEnumDeviceRelease",
        "CDOpenSource", "CDLockUI", "CDRegisterEventCallbackFunction", "CDEnumVolumeReset",
        "CDEnumVolumeNext", "CDGetVolumeInfo", "CDEnumVolumeRelease", "CDEnumDevicePropertyReset",
        "CDGetDevicePropertyData", "CDGetDevicePropertyData", "CDEnumDevicePropertyRelease",
        "CDEnterReleaseControl", "CDStartViewfinder", "CDSelectReleaseDataKind", "CDUnlockUI"};
    EXPECT_EQ(expected, sim->CallNames());

    sim->ClearCallLog();
    EXPECT_EQ(ZRVOK, api.DisconnectPelorinCamera());
    EXPECT_EQ((std::vector<std::string>{"CDTermViewfinder", "CDExitReleaseControl",
                                        "CDUnregisterEventCallbackFunction", "CDCloseSource"}),
              sim->CallNames());
}

TEST_F(Connection, CdsdkCameraWithoutRemoteReleaseIsRefusedAndClosed) {
    const ZrvApi& api = Start(kCdsdk, "[Camera]\nCapabilities = 0x00000004\n");
    EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    std::vector<std::string> names = sim->CallNames();
    EXPECT_EQ((std::vector<std::string>{"CDEnumDevicePropertyRelease", "CDUnregisterEventCallbackFunction",
                                        "CDUnlockUI", "CDCloseSource"}),
              std::vector<std::string>(names.end() - 4, names.end()));
    EXPECT_EQ(0u, sim->CallCount("CDEnterReleaseControl"));
}

TEST_F(Connection, CdsdkWithoutCameraFailsBeforeOpening) {
    const ZrvApi& api = Start(kCdsdk, "[Camera]\nPresent = 0\n");
    EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    EXPECT_EQ(0u, sim->CallCount("CDOpenSource"));
}

TEST_F(Connection, CdsdkCameraLostEventMarksTheCameraDisconnected) {
    const ZrvApi& api = Start(kCdsdk);
    ASSERT_EQ(ZRVOK, api.ConnectPelorinCamera());
    EXPECT_EQ(0u, sim->TriggerEvent(0x00040001));
    Sleep(200);  // the event arrives on the simulator's event thread
    sim->ClearCallLog();
    // No longer marked connected: connecting again does not disconnect first.
    api.ConnectPelorinCamera();
    EXPECT_EQ(0u, sim->CallCount("CDExitReleaseControl"));
    EXPECT_EQ(1u, sim->CallCount("CDEnumDeviceReset"));
}

// --- EDSDK -------------------------------------------------------------------------------

TEST_F(Connection, EdsdkConnectsOnTheWorkerAndRoutesLiveViewToTheComputer) {
    const ZrvApi& api = Start(kEdsdk);
    ASSERT_EQ(ZRVOK, api.ConnectPelorinCamera());
    std::vector<SimCall> calls = sim->Calls();
    ASSERT_FALSE(calls.empty());
    for (const SimCall& c : calls) EXPECT_NE(GetCurrentThreadId(), c.thread) << c.line;

    std::vector<std::string> names = sim->CallNames();
    const std::vector<std::string> opening = {"EdsInitializeSDK", "EdsGetCameraList", "EdsGetChildCount",
                                              "EdsGetChildAtIndex", "EdsGetDeviceInfo", "EdsRelease",
                                              "EdsSetPropertyEventHandler", "EdsSetObjectEventHandler",
                                              "EdsOpenSession", "EdsSetPropertyData", "EdsSetCapacity"};
    ASSERT_GE(names.size(), opening.size());
    EXPECT_EQ(opening, std::vector<std::string>(names.begin(), names.begin() + opening.size()));
    EXPECT_NE(std::string::npos, calls[9].arguments.find(", 0xB, 0, 4, ")) << calls[9].line;
    EXPECT_TRUE(trace.ContainsInOrder({"WM_USER_THREAD_CONNECT_CAMERA", ">> OnConnectCamera",
                                       "-----Camera Model Name-----\t=\tCanon EOS 5D Mark IV",
                                       ">> OnBeginViewFinder",
                                       "_edsSetPropertyData(kEdsPropID_Evf_OutputDevice) Success....",
                                       "Live View is successful..!", "<< OnConnectCamera",
                                       "<<--- Connect (true)"}))
        << JoinLines(trace.Lines());

    sim->ClearCallLog();
    EXPECT_EQ(ZRVOK, api.DisconnectPelorinCamera());
    // Live view goes back to the camera before the session closes.
    EXPECT_EQ((std::vector<std::string>{"EdsSendCommand", "EdsGetPropertyData", "EdsSetPropertyData",
                                        "EdsCloseSession", "EdsRelease", "EdsTerminateSDK"}),
              sim->CallNames());
    EXPECT_TRUE(trace.ContainsInOrder({"WM_USER_THREAD_DISCONNECT_CAMERA", ">> OnDisconnectCamera",
                                       "<< DisConnect"}))
        << JoinLines(trace.Lines());
    // The worker signals the caller before its closing line, so that line may come after the
    // caller's: wait for it rather than assume an order between the two threads.
    for (int i = 0; i < 200 && !trace.Contains("<< OnDisconnectCamera"); ++i) Sleep(10);
    EXPECT_TRUE(trace.ContainsInOrder({">> OnDisconnectCamera", "<< OnDisconnectCamera"}))
        << JoinLines(trace.Lines());
    // The worker is gone: a second disconnect has no one to ask.
    trace.Clear();
    EXPECT_EQ(ZRV_E_DISCONNECT_CAMERA, api.DisconnectPelorinCamera());
    EXPECT_EQ(std::vector<std::string>{"<< DisConnect"}, trace.LinesStartingWith("<< DisConnect"));
}

TEST_F(Connection, EdsdkWithoutCameraShowsDeviceNotFoundAndStillAnswers) {
    const ZrvApi& api = Start(kEdsdk, "[Camera]\nPresent = 0\n");
    MessageBoxOperator operatorAtTheDesk;
    EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    EXPECT_EQ(std::vector<std::wstring>{L"Device Not Found"}, operatorAtTheDesk.TextsSeen());
    EXPECT_TRUE(trace.ContainsInOrder({"_edsGetChildAtIndex failed, error = 0x00000080",
                                       "Device ERROR CODE = 128", "<< OnConnectCamera",
                                       "<<--- Connect (false)"}))
        << JoinLines(trace.Lines());
}

TEST_F(Connection, EdsdkBusyCameraShowsDeviceBusy) {
    const ZrvApi& api = Start(kEdsdk, "[Faults]\nEdsOpenSession = 0x81\n");
    MessageBoxOperator operatorAtTheDesk;
    EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    EXPECT_EQ(std::vector<std::wstring>{L"Device Busy"}, operatorAtTheDesk.TextsSeen());
    EXPECT_EQ(0u, sim->CallCount("EdsSetCapacity"));
}

TEST_F(Connection, EdsdkLiveViewThatCannotBeRoutedFailsWithoutMessage) {
    const ZrvApi& api = Start(kEdsdk, "[Properties]\nEvfOutputDevice = -\n");
    MessageBoxOperator operatorAtTheDesk;
    EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    EXPECT_EQ(std::vector<std::wstring>{}, operatorAtTheDesk.TextsSeen());
    EXPECT_TRUE(trace.Contains("Error in Live view."));
}

// A camera that is not there yet: every failed connection used to leave its worker and its SDK
// initialisation behind.
TEST_F(Connection, EdsdkFailedConnectionsLeaveNoWorkersOrSdkInitialisationsBehind) {
    const ZrvApi& api = Start(kEdsdk, "[Camera]\nPresent = 0\n");
    MessageBoxOperator operatorAtTheDesk;
    const DWORD before = ThreadCount();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    sim->SetValue("Camera", "Present", "1");
    ASSERT_EQ(ZRVOK, api.ConnectPelorinCamera());
    const DWORD connected = ThreadCountSettledTo(before + 1);
    printf("threads: %lu before, %lu with the camera connected after ten failed connections\n",
           static_cast<unsigned long>(before), static_cast<unsigned long>(connected));
    EXPECT_LE(connected, before + 1);  // this connection's worker
    EXPECT_EQ(11u, sim->CallCount("EdsInitializeSDK"));
    EXPECT_EQ(10u, sim->CallCount("EdsTerminateSDK"));
    EXPECT_EQ(ZRVOK, api.DisconnectPelorinCamera());
    EXPECT_EQ(11u, sim->CallCount("EdsTerminateSDK"));
}

// The camera busy when live view is switched on again: the write of the output device fails.
TEST_F(Connection, EdsdkLiveViewWriteRefusedFailsTheConnection) {
    const ZrvApi& api = Start(kEdsdk, "[Faults]\nEdsSetPropertyData:0x500 = 0x81 @2+\n");
    ASSERT_EQ(ZRVOK, api.ConnectPelorinCamera());
    trace.Clear();
    EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    EXPECT_TRUE(trace.ContainsInOrder({"_edsSetPropertyData(kEdsPropID_Evf_OutputDevice) to PC failed....Error = 129",
                                       "Error in Live view.", "<<--- Connect (false)"}))
        << JoinLines(trace.Lines());
    EXPECT_FALSE(trace.Contains("Live View is successful..!"));
}

// Another process using the library holds events of the same names, signalled: the replies of
// this process must not be taken from them.
TEST_F(Connection, EdsdkRepliesAreNotSharedWithOtherProcesses) {
    const ZrvApi& api = Start(kEdsdk);
    std::vector<HANDLE> foreign;
    for (const wchar_t* name : {L"ThreadMessageQueueCreated", L"WM_USER_THREAD_CONNECT_CAMERA",
                                L"WM_USER_THREAD_BEGIN_VIEW_FINDER"})
        foreign.push_back(CreateEventW(nullptr, TRUE, TRUE, name));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ZRVOK, api.ConnectPelorinCamera()) << i;
        EXPECT_EQ(ZRVOK, api.DisconnectPelorinCamera()) << i;
    }
    for (HANDLE h : foreign) CloseHandle(h);
}
