// Faults during a capture, through the DLL as a host drives it: every entry point the capture
// and the download use fails on its first call, or on a later one (the second capture of the
// dialog), and the camera is unplugged in each state of the dialog (live, capturing,
// downloading, still shown). Each case must end with the dialog answering and showing an
// output or a message, close when the host closes it, return from the launch, and leave what was delivered
// untouched; afterwards the camera captures again. Built once per SDK (ZRV_FAULT_SDK) and half
// of the table (ZRV_FAULT_PART).

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "HostHarness.h"
#include "SimCamera.h"

using namespace zrvtest;

namespace {

#if ZRV_FAULT_SDK == 2
const Sdk& kSdk = kEdsdk;
const char* const kCaptureCalls[] = {"EdsSendCommand:0", "EdsGetDirectoryItemInfo", "EdsCreateFileStream",
                                     "EdsDownload", "EdsDownloadComplete", "EdsSetPropertyData:0x500"};
const char kShutter[] = "EdsSendCommand";
const char kTransfer[] = "EdsDownload";
#elif ZRV_FAULT_SDK == 1
const Sdk& kSdk = kPrsdk;
const char* const kCaptureCalls[] = {"PR_GetDeviceList", "PR_RC_Release", "PR_RC_GetReleasedData",
                                     "PR_RC_TermViewFinder", "PR_RC_StartViewFinder"};
const char kShutter[] = "PR_RC_Release";
const char kTransfer[] = "PR_RC_GetReleasedData";
#else
const Sdk& kSdk = kCdsdk;
const char* const kCaptureCalls[] = {"CDLockUI",        "CDRelease",         "CDCreateMemStream",
                                     "CDGetReleasedData", "CDGetStreamInfo", "CDDestroyMemStream",
                                     "CDUnlockUI",      "CDTermViewfinder",  "CDStartViewfinder"};
const char kShutter[] = "CDRelease";
const char kTransfer[] = "CDGetReleasedData";
#endif

enum class Unplug { No, Live, Capturing, Downloading, StillShown };

struct Case {
    std::string call;  // the faulted entry point, or empty
    int when = 1;      // its first call (1) or its second (2: the dialog's second capture)
    Unplug unplug = Unplug::No;
    std::string Name() const {
        static const char* const states[] = {"", "UnpluggedLive", "UnpluggedCapturing", "UnpluggedDownloading",
                                             "UnpluggedStillShown"};
        if (unplug != Unplug::No) return states[static_cast<int>(unplug)];
        std::string n = call + (when == 1 ? "_first" : "_later");
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    }
};

// The table is run in two executables side by side (ZRV_FAULT_PART 1 and 2): faults on the first
// call with half of the unplugged states, faults on a later call with the other half.
std::vector<Case> Cases() {
    std::vector<Case> all;
    const int when = ZRV_FAULT_PART;
    for (const char* call : kCaptureCalls) all.push_back({call, when, Unplug::No});
    const Unplug states[2][2] = {{Unplug::Live, Unplug::Downloading}, {Unplug::Capturing, Unplug::StillShown}};
    for (Unplug u : states[when - 1]) all.push_back({"", 1, u});
    return all;
}

DWORD WINAPI UnplugSoon(LPVOID sim) {
    Sleep(600);
    static_cast<SimCamera*>(sim)->Unplug();
    return 0;
}

class FaultDuringCapture : public testing::TestWithParam<Case> {};

TEST_P(FaultDuringCapture, EndsInAClearStateAndTheDialogStillCloses) {
    const Case& c = GetParam();
    Host host(kSdk, kQuickCamera);
    ASSERT_TRUE(host.dialog.Complete()) << "capture dialog exports missing";
    Deliveries& d = Recorded();
    d.Reset();
    std::string steps;
    {
        Launch launch(host, FrontalInputs());
        ASSERT_TRUE(launch.Opened());
        ASSERT_TRUE(launch.WaitLive(15000));
        if (!c.call.empty())
            host.sim->SetValue("Faults", c.call.c_str(), (std::string(kSdk.busy) + " @" + std::to_string(c.when)).c_str());
        if (c.unplug == Unplug::Capturing) host.sim->SetValue("Delays", kShutter, "1200");
        if (c.unplug == Unplug::Downloading) host.sim->SetValue("Delays", kTransfer, "1200");
        if (c.unplug == Unplug::Live) host.sim->Unplug();

        const int captures = c.when == 2 ? 2 : 1;
        for (int k = 1; k <= captures; ++k) {
            if (k == 2) {
                // Capture a second time: the first press resumes live video.
                ASSERT_TRUE(launch.Click(ZRV_BUTTON_CAPTURE, 25000)) << "resuming hangs";
                WaitFor([] { return false; }, 500);
            }
            const bool midway = c.unplug == Unplug::Capturing || c.unplug == Unplug::Downloading;
            if (midway) {
                // Pulled out while the camera shoots or hands the picture over.
                HANDLE unplug = CreateThread(nullptr, 0, UnplugSoon, host.sim.get(), 0, nullptr);
                CloseHandle(unplug);
            }
            const DWORD pressed = GetTickCount();
            ASSERT_TRUE(launch.Click(ZRV_BUTTON_CAPTURE, 25000)) << "Capture hangs";
            steps += "capture " + std::to_string(k) + ": " + std::to_string(GetTickCount() - pressed) + " ms; ";
            ASSERT_TRUE(launch.Responsive()) << "the dialog does not answer after the capture";
        }
        if (c.unplug == Unplug::StillShown) {
            host.sim->Unplug();
            WaitFor([] { return false; }, 500);
        }
        // Whatever came of it, the dialog says so.
        WaitFor([&] { return !launch.Text(IDC_MESSAGE).empty(); }, 3000);
        const std::wstring message = launch.Text(IDC_MESSAGE);
        const bool acceptable = launch.Enabled(IDC_ACCEPT);
        printf("%-40s %s message \"%s\", Accept %s, %d captured\n", c.Name().c_str(), steps.c_str(),
               Narrow(message).c_str(), acceptable ? "enabled" : "disabled", d.captured.load());
        // An output (Accept enabled) is the capture's own answer; otherwise a message must say why
        // there is none.
        EXPECT_TRUE(acceptable || !message.empty()) << "neither an output nor a message after the capture";
        // With the still shown and Accept there, the operator may still accept it.
        if (c.unplug == Unplug::StillShown && acceptable) {
            ASSERT_TRUE(launch.Click(ZRV_BUTTON_ACCEPT, 25000));
        } else if (launch.Enabled(IDCANCEL)) {
            ASSERT_TRUE(launch.Click(ZRV_BUTTON_CANCEL, 25000)) << "Cancel hangs";
        } else {
            launch.DestroyOnHostThread();
        }
        ASSERT_TRUE(launch.WaitReturned(20000)) << "the launch did not return after the dialog was closed";
    }
    ASSERT_TRUE(d.WaitIdle(15000));
    const std::vector<std::string> problems = d.Problems();
    EXPECT_TRUE(problems.empty()) << problems.size() << " buffer problems, first: " << problems.front();
    for (const Deliveries::Accepted& a : d.TakeAccepted()) EXPECT_TRUE(DecodesAsPicture(a.jpeg));

    // The fault gone and the camera back, the next launch captures.
    host.sim->LoadScenario(kQuickCamera);
    host.sim->Plug();
    d.Reset();
    Launch again(host, FrontalInputs());
    ASSERT_TRUE(again.Opened());
    ASSERT_TRUE(again.WaitLive(15000)) << "no live video after the fault";
    ASSERT_TRUE(again.Click(ZRV_BUTTON_CAPTURE, 25000));
    ASSERT_TRUE(WaitFor([&] { return again.Enabled(IDC_ACCEPT); }, 15000))
        << "no output after the fault: " << Narrow(again.Text(IDC_MESSAGE));
    ASSERT_TRUE(again.Click(ZRV_BUTTON_ACCEPT, 25000));
    ASSERT_TRUE(again.WaitReturned(20000));
    EXPECT_EQ(ZRVOK, again.Result());
    ASSERT_TRUE(WaitFor([&] { return d.accepted == 1; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Table, FaultDuringCapture, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.Name(); });

}  // namespace
