// What the three simulated SDKs share: plain-name exports, the call log, faults and delays,
// scenario files.

#include <gtest/gtest.h>

#include <regex>

#include "PeImage.h"
#include "SimDll.h"
#include "camera/sdk/CDSDK.h"
#include "camera/sdk/EDSDK.h"
#include "camera/sdk/PRSDK.h"

namespace {

// Turns each name of an entry point list into a quoted string with a comma. The lists come from
// the SDK headers, so an entry point added there is expected of the DLL without a change here.
#define ZRV_NAME(name) #name,
const std::vector<std::string> kEdNames = {ZRV_EDSDK_ENTRY_POINTS(ZRV_NAME)};
const std::vector<std::string> kPrNames = {ZRV_PRSDK_ENTRY_POINTS(ZRV_NAME)};
const std::vector<std::string> kCdNames = {ZRV_CDSDK_ENTRY_POINTS(ZRV_NAME)};
#undef ZRV_NAME
const std::vector<std::string> kControls = {
    "ZrvSim_LoadScenario", "ZrvSim_SetValue", "ZrvSim_Unplug",   "ZrvSim_Plug",
    "ZrvSim_TriggerEvent", "ZrvSim_ClearCallLog", "ZrvSim_GetCallLog", "ZrvSim_GetCallCount"};

struct SdkCase {
    const char* file;
    zrvtest::SimCamera& (*dll)();
    const std::vector<std::string>* names;
};

const SdkCase kSdks[] = {
    {"EDSDK.dll", &SimulatedEdsdk, &kEdNames},
    {"PRSDK.dll", &SimulatedPrsdk, &kPrNames},
    {"CDSDK.dll", &SimulatedCdsdk, &kCdNames},
};

// Directory of the test program without the trailing separator: C:\t\a.exe gives C:\t. Files found
// through it do not depend on the current directory.
std::string ExeDirectory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of("\\/"));
}

}  // namespace

TEST(SimExports, EveryEntryPointAndControlHasItsPlainNameAndNothingElse) {
    for (const SdkCase& sdk : kSdks) {
        zrvtest::SimCamera& dll = sdk.dll();
        ASSERT_NE(dll.Module(), nullptr) << sdk.file;
        std::vector<std::string> expected = *sdk.names;
        expected.insert(expected.end(), kControls.begin(), kControls.end());
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> exported = zrvtest::ExportedNames(dll.Module());
        std::sort(exported.begin(), exported.end());
        EXPECT_EQ(exported, expected) << sdk.file;
    }
}

TEST(SimExports, DllsImportOnlySystemLibraries) {
    for (const SdkCase& sdk : kSdks) {
        for (const std::string& lib : zrvtest::ImportedLibraries(sdk.dll().Module())) {
            std::string lower = lib;
            for (char& c : lower) c = static_cast<char>(tolower(c));
            // A separate C++ runtime such as vcruntime140.dll is not on this list, so a DLL that
            // needs it fails. The 7 is the length of "api-ms-".
            EXPECT_TRUE(lower == "kernel32.dll" || lower == "user32.dll" || lower == "ole32.dll" ||
                        lower == "oleaut32.dll" || lower == "msvcrt.dll" ||
                        lower.compare(0, 7, "api-ms-") == 0)
                << sdk.file << " imports " << lib;
        }
    }
}

TEST(SimCallLog, OneLinePerCallWithArgumentsResultAndThread) {
    zrvtest::SimCamera& pr = SimulatedPrsdk();
    pr.Reset();
    ASSERT_EQ(SIM_FN(pr, PR_StartSDK)(), 0u);
    prUInt32 size = 20480;
    std::vector<uint8_t> buffer(size);
    auto* list = reinterpret_cast<prDeviceList*>(buffer.data());
    ASSERT_EQ(SIM_FN(pr, PR_GetDeviceList)(&size, list), 0u);
    prHandle bogus = reinterpret_cast<prHandle>(uintptr_t(0x1234));
    EXPECT_EQ(SIM_FN(pr, PR_ConnectCamera)(bogus), uint32_t(prINVALID_HANDLE));
    SIM_FN(pr, PR_FinishSDK)();

    const std::string tid = std::to_string(GetCurrentThreadId());
    std::vector<std::string> lines = pr.LogLines();
    ASSERT_EQ(lines.size(), 4u) << pr.Log();
    EXPECT_EQ(lines[0], "PR_StartSDK() = 0x00000000 tid=" + tid);
    EXPECT_EQ(lines[1],
              "PR_GetDeviceList(20480, *{1, \"Canon PowerShot G9\"}) = 0x00000000 tid=" + tid);
    EXPECT_EQ(lines[2], "PR_ConnectCamera(0x1234) = 0x00000061 tid=" + tid);
    EXPECT_EQ(lines[3], "PR_FinishSDK() = 0x00000000 tid=" + tid);
    EXPECT_EQ(pr.CallCount("PR_GetDeviceList"), 1u);
}

TEST(SimFaults, AnEntryPointFailsAlwaysOnTheNthCallOrFromTheNthCallOn) {
    struct Case {
        const char* rule;
        std::vector<uint32_t> results;  // of five calls
    };
    const Case cases[] = {
        {"0x81", {0x81, 0x81, 0x81, 0x81, 0x81}},
        {"0x81 @2", {0, 0x81, 0, 0, 0}},
        {"0x2019 @3+", {0, 0, 0x2019, 0x2019, 0x2019}},
    };
    zrvtest::SimCamera& pr = SimulatedPrsdk();
    for (const Case& c : cases) {
        pr.Reset(std::string("[Faults]\nPR_GetDeviceList = ") + c.rule + "\n");
        ASSERT_EQ(SIM_FN(pr, PR_StartSDK)(), 0u);
        std::vector<uint32_t> results;
        for (int i = 0; i < 5; ++i) {
            prUInt32 size = 20480;
            std::vector<uint8_t> buffer(size);
            results.push_back(
                SIM_FN(pr, PR_GetDeviceList)(&size, reinterpret_cast<prDeviceList*>(buffer.data())));
        }
        SIM_FN(pr, PR_FinishSDK)();
        EXPECT_EQ(results, c.results) << c.rule;
        std::vector<std::string> lines = pr.CallLines("PR_GetDeviceList");
        ASSERT_EQ(lines.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            bool marked = lines[i].size() > 6 && lines[i].compare(lines[i].size() - 6, 6, " fault") == 0;
            EXPECT_EQ(marked, c.results[i] != 0) << lines[i];
        }
    }
}

TEST(SimFaults, SetValueInstallsAndRemovesAFaultAtRunTime) {
    zrvtest::SimCamera& cd = SimulatedCdsdk();
    cd.Reset();
    cdVersionInfo version = {40, 7, 0, 0, {}};
    ASSERT_EQ(cd.SetValue("Faults", "CDStartSDK", "0x6"), 0);
    EXPECT_EQ(SIM_FN(cd, CDStartSDK)(&version, 0), 6u);
    ASSERT_EQ(cd.SetValue("Faults", "CDStartSDK", "none"), 0);
    EXPECT_EQ(SIM_FN(cd, CDStartSDK)(&version, 0), 0u);
    SIM_FN(cd, CDFinishSDK)();
}

TEST(SimFaults, ADelayedCallReturnsLate) {
    zrvtest::SimCamera& cd = SimulatedCdsdk();
    cd.Reset("[Delays]\nCDStartSDK = 300 @1\n");
    cdVersionInfo version = {40, 7, 0, 0, {}};
    DWORD start = GetTickCount();
    EXPECT_EQ(SIM_FN(cd, CDStartSDK)(&version, 0), 0u);
    EXPECT_GE(GetTickCount() - start, 250u);
    start = GetTickCount();
    SIM_FN(cd, CDFinishSDK)();
    EXPECT_LT(GetTickCount() - start, 250u);
}

TEST(SimScenario, ProblemsAreCountedAndLogged) {
    zrvtest::SimCamera& ed = SimulatedEdsdk();
    ed.ClearCallLog();
    EXPECT_EQ(ed.LoadScenario("[Camera]\nPresent = maybe\nColour = red\n[Properties]\nTvValue = 0x70 | x\n"),
              3);
    std::string log = ed.Log();
    EXPECT_NE(log.find("scenario: line 2: Camera.Present: not a number"), std::string::npos) << log;
    EXPECT_NE(log.find("scenario: line 3: Camera.Colour: unknown key"), std::string::npos) << log;
    EXPECT_NE(log.find("scenario: line 5: Properties.TvValue: bad offered values"),
              std::string::npos)
        << log;
    ed.Reset();
}

TEST(SimScenario, CommentsMayFollowAValue) {
    zrvtest::SimCamera& pr = SimulatedPrsdk();
    pr.Reset("; a camera without a card\n[Camera]\nPresent = 0   ; unplugged\n"
             "Model = Canon PowerShot A70 # old\n");
    ASSERT_EQ(SIM_FN(pr, PR_StartSDK)(), 0u);
    std::vector<uint8_t> buffer(0x5000);
    prUInt32 size = 0x5000;
    auto* list = reinterpret_cast<prDeviceList*>(buffer.data());
    ASSERT_EQ(SIM_FN(pr, PR_GetDeviceList)(&size, list), 0u);
    EXPECT_EQ(list->NumList, 0u);
    SIM_FN(pr, PR_FinishSDK)();
}

TEST(SimScenario, ExampleScenariosLoadCleanly) {
    const struct {
        const char* file;
        zrvtest::SimCamera& (*dll)();
    } files[] = {
        {"edsdk-eos.ini", &SimulatedEdsdk},
        {"edsdk-no-camera.ini", &SimulatedEdsdk},
        {"prsdk-no-white-balance.ini", &SimulatedPrsdk},
        {"prsdk-faulty.ini", &SimulatedPrsdk},
        {"cdsdk-powershot.ini", &SimulatedCdsdk},
    };
    for (const auto& f : files) {
        std::string text = ReadFileText(ExeDirectory() + "\\scenarios\\" + f.file);
        ASSERT_FALSE(text.empty()) << f.file;
        EXPECT_EQ(f.dll().LoadScenario(text), 0) << f.file << "\n" << f.dll().Log();
        f.dll().Reset();
    }
}
