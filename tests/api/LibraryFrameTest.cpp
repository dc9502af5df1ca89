// The library as a host sees it: loaded fresh from a folder of its own, bound by plain export
// names, its trace read back from the debugger output channel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LibraryFolder.h"
#include "PeImage.h"
#include "Registry.h"
#include "Sdks.h"
#include "TraceCapture.h"

using namespace zrvtest;

extern "C" int ZrvHeaderSizesSeenFromC(int which);

namespace {

const std::vector<std::string> kExports = {
    "ZrvClearPelorinDialogOutputImage",
    "ZrvClickPelorinButton",
    "ZrvConnectPelorinCamera",
    "ZrvDestroyPelorinDialog",
    "ZrvDisconnectPelorinCamera",
    "ZrvInitBCamera",
    "ZrvInitCameraSDK",
    "ZrvLaunchPelorinDialog",
    "ZrvLaunchPelorinDialogEx",
    "ZrvLaunchPelorinDialogEx2",
    "ZrvLaunchPelorinSettingsDialog",
    "ZrvMovePelorinDialog",
    "ZrvReleaseCameraSDK",
    "ZrvResumePelorinDialogVideo",
    "ZrvSetPelorinCultureA",
    "ZrvSetPelorinCultureW",
    "ZrvSetPelorinDialogInvisibleControls",
    "ZrvSetPelorinDialogText1A",
    "ZrvSetPelorinDialogText1W",
    "ZrvSetPelorinDialogText2A",
    "ZrvSetPelorinDialogText2W",
    "ZrvShowPelorinDialogAcceptButton",
};

ZRV_SDK_INIT InitRecord(unsigned long sdkVersion, const wchar_t* iniPath = L"") {
    ZRV_SDK_INIT init{};
    init.SDKVER = sdkVersion;
    init.ShowAFButton = 1;
    init.JpegQuality = 80;
    wcsncpy(init.INIPath, iniPath, 259);
    return init;
}

std::string NotLoadedLine(const std::string& exportName) {
    return "Inside " + exportName + ", Required Canon Camera SDK Not Loaded......";
}

class LibraryFrame : public testing::Test {
protected:
    // Declared first: it must outlive the library so the unload's lines are read too.
    TraceCapture trace;
    RegistryValues registry;
    LibraryFolder lib;

    const ZrvApi& Load() {
        lib.Load();
        return lib.Api();
    }
    bool SdkModuleLoaded(const wchar_t* name) {
        return GetModuleHandleW(lib.Dir().File(name).c_str()) != nullptr;
    }
};

}  // namespace

TEST(PublicHeader, RecordsHaveTheirFixedSizesInCAndCpp) {
    static_assert(sizeof(ZRV_SDK_INIT) == 532, "");
    static_assert(sizeof(ZRV_LAUNCH_INPUTS) == 80, "");
    static_assert(sizeof(ZRV_ACCEPTED_RESULT) == 144, "");
    EXPECT_EQ(532, ZrvHeaderSizesSeenFromC(0));
    EXPECT_EQ(80, ZrvHeaderSizesSeenFromC(1));
    EXPECT_EQ(144, ZrvHeaderSizesSeenFromC(2));
    EXPECT_EQ(140, ZrvHeaderSizesSeenFromC(3));
    EXPECT_EQ(76, ZrvHeaderSizesSeenFromC(4));
    EXPECT_EQ(12u, offsetof(ZRV_SDK_INIT, INIPath));
    EXPECT_EQ(116u, offsetof(ZRV_ACCEPTED_RESULT, fQuality));
    EXPECT_EQ(56u, offsetof(ZRV_LAUNCH_INPUTS, pfnCaptured));
}

TEST_F(LibraryFrame, ExportsArePlainNamesAndImportsAreSystemLibraries) {
    Load();
    std::vector<std::string> names = ExportedNames(lib.Module());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(kExports, names);

    const std::vector<std::string> system = {"advapi32.dll", "comctl32.dll", "gdi32.dll",
                                             "kernel32.dll", "msvcrt.dll",   "ole32.dll",
                                             "oleaut32.dll", "user32.dll",   "version.dll",
                                             "windowscodecs.dll", "shell32.dll", "shlwapi.dll"};
    for (std::string dll : ImportedLibraries(lib.Module())) {
        std::transform(dll.begin(), dll.end(), dll.begin(), ::tolower);
        EXPECT_NE(system.end(), std::find(system.begin(), system.end(), dll)) << dll;
    }
}

TEST_F(LibraryFrame, InitBCameraBuildsTheCameraOnceAndAlwaysAnswersOne) {
    const ZrvApi& api = Load();
    EXPECT_EQ(1, api.InitBCamera());
    EXPECT_EQ(1, api.InitBCamera());
    EXPECT_EQ(1, trace.Count("=================================New Instance=============================="));
    EXPECT_TRUE(trace.ContainsInOrder({">> CTollmarkCaptureApp::InitBCamera ",
                                       "Inside BCamera Constructor",
                                       "<< CTollmarkCaptureApp::InitBCamera ",
                                       ">> CTollmarkCaptureApp::InitBCamera ",
                                       "<< CTollmarkCaptureApp::InitBCamera "}))
        << JoinLines(trace.Lines());
}

TEST_F(LibraryFrame, ReleaseTwiceSucceedsAndTheNextExportBuildsAFreshCamera) {
    const ZrvApi& api = Load();
    api.InitBCamera();
    EXPECT_EQ(ZRVOK, api.ReleaseCameraSDK());
    EXPECT_EQ(ZRVOK, api.ReleaseCameraSDK());
    EXPECT_EQ(1, trace.Count("=================================New Instance=============================="));
    api.InitBCamera();
    EXPECT_EQ(2, trace.Count("=================================New Instance=============================="));
}

TEST_F(LibraryFrame, ReleaseBeforeAnyCameraDoesNothing) {
    const ZrvApi& api = Load();
    EXPECT_EQ(ZRVOK, api.ReleaseCameraSDK());
    EXPECT_EQ(0, trace.Count("Inside BCamera Constructor"));
}

TEST_F(LibraryFrame, GuardedExportsRefuseWhenTheSelectedSdkIsMissing) {
    const ZrvApi& api = Load();  // PRSDK by default, and no PRSDK.dll anywhere it is looked for
    api.InitBCamera();
    struct Case {
        const char* name;
        ZRVRESULT (*call)(const ZrvApi&);
    };
    const Case cases[] = {
        {"ZrvSetPelorinCultureA", [](const ZrvApi& a) { return a.SetPelorinCultureA("x.dll"); }},
        {"ZrvSetPelorinCultureW", [](const ZrvApi& a) { return a.SetPelorinCultureW(L"x.dll"); }},
        {"ZrvConnectPelorinCamera", [](const ZrvApi& a) { return a.ConnectPelorinCamera(); }},
        {"ZrvDisconnectPelorinCamera", [](const ZrvApi& a) { return a.DisconnectPelorinCamera(); }},
    };
    for (const Case& c : cases) {
        trace.Clear();
        EXPECT_EQ(ZRV_E_SDK_NOT_LOADED, c.call(api)) << c.name;
        std::vector<std::string> lines = trace.LinesStartingWith("Inside Zrv");
        EXPECT_EQ(std::vector<std::string>{NotLoadedLine(c.name)}, lines) << c.name;
        // Refused before any other effect: no culture library was looked for.
        EXPECT_EQ(0u, trace.LinesStartingWith("Inside LoadResourcesForCulture").size()) << c.name;
    }
}

TEST_F(LibraryFrame, SdkChoiceFollowsInitRecordThenRegistryThenPrsdk) {
    struct Case {
        const char* what;
        bool record;
        unsigned long sdkver;
        int registryValue;  // -1: no value, -2: a string value
        const char* expectedLine;
    };
    const Case cases[] = {
        {"nothing set", false, 0, -1, "Loadlibrary for PRSDK.dll failed"},
        {"registry CDSDK", false, 0, 0, "Loadlibrary for CDSDK.dll failed"},
        {"registry PRSDK", false, 0, 1, "Loadlibrary for PRSDK.dll failed"},
        {"registry EDSDK", false, 0, 2, "Loadlibrary for EDSDK.dll failed"},
        {"registry 7", false, 0, 7, "Loadlibrary for PRSDK.dll failed"},
        {"registry not a DWORD", false, 0, -2, "Loadlibrary for PRSDK.dll failed"},
        {"record beats registry", true, 0, 2, "Loadlibrary for CDSDK.dll failed"},
        {"record EDSDK", true, 2, 1, "Loadlibrary for EDSDK.dll failed"},
    };
    for (const Case& c : cases) {
        LibraryFolder fresh;
        fresh.Load();
        RegistryValues::RemoveAll();
        if (c.registryValue == -2) registry.SetString(L"CameraVersion", L"2");
        if (c.registryValue >= 0) registry.SetDword(L"CameraVersion", static_cast<DWORD>(c.registryValue));
        if (c.record) {
            ZRV_SDK_INIT init = InitRecord(c.sdkver);
            ASSERT_EQ(ZRVOK, fresh.Api().InitCameraSDK(&init));
        }
        trace.Clear();
        fresh.Api().InitBCamera();
        std::vector<std::string> loads = trace.LinesStartingWith("Loadlibrary for");
        EXPECT_EQ(std::vector<std::string>{c.expectedLine}, loads) << c.what;
        EXPECT_TRUE(trace.Contains("None of the SDK libs present")) << c.what;
    }
}

TEST_F(LibraryFrame, EdsdkSelectionRecordsTheNotifyThreadEvenWithoutTheLibrary) {
    registry.SetDword(L"CameraVersion", 2);
    const ZrvApi& api = Load();
    api.InitBCamera();
    EXPECT_TRUE(trace.ContainsInOrder({"Loadlibrary for EDSDK.dll failed",
                                       "Current Main Thread ID = " + std::to_string(GetCurrentThreadId()),
                                       "None of the SDK libs present"}))
        << JoinLines(trace.Lines());
    EXPECT_EQ(ZRV_E_SDK_NOT_LOADED, api.ConnectPelorinCamera());
}

TEST_F(LibraryFrame, NoSdkSelectedLoadsNothingPassesTheGuardAndCannotConnect) {
    const ZrvApi& api = Load();
    ZRV_SDK_INIT init = InitRecord(7);
    ASSERT_EQ(ZRVOK, api.InitCameraSDK(&init));
    api.InitBCamera();
    EXPECT_TRUE(trace.Contains("None of the SDK libs present"));
    EXPECT_EQ(0u, trace.LinesStartingWith("Loadlibrary for").size());

    trace.Clear();
    EXPECT_EQ(ZRV_E_CONNECT_CAMERA, api.ConnectPelorinCamera());
    EXPECT_EQ(ZRV_E_DISCONNECT_CAMERA, api.DisconnectPelorinCamera());
    EXPECT_EQ(ZRVOK, api.SetPelorinCultureW(nullptr));
    EXPECT_TRUE(trace.ContainsInOrder({"<< Connect (FALSE)", "<< DisConnect"}));
    EXPECT_EQ(0u, trace.LinesStartingWith("Inside ZrvConnect").size());
}

TEST_F(LibraryFrame, InitRecordIsCopiedAndTracedAndALaterOneWaitsForTheNextCamera) {
    registry.SetDword(L"CameraVersion", 2);
    const ZrvApi& api = Load();
    EXPECT_EQ(ZRV_E_INVALID_ARG, api.InitCameraSDK(nullptr));

    ZRV_SDK_INIT init = InitRecord(0, L"C:\\nowhere");
    ASSERT_EQ(ZRVOK, api.InitCameraSDK(&init));
    EXPECT_TRUE(trace.Contains("ShowAFButton(1), SDKVER(0), INIPath(C:\\nowhere), JpegQuality(80)"));
    api.InitBCamera();
    EXPECT_TRUE(trace.Contains("Loadlibrary for CDSDK.dll failed"));

    // A new record does not change the camera that exists...
    ZRV_SDK_INIT later = InitRecord(1);
    ASSERT_EQ(ZRVOK, api.InitCameraSDK(&later));
    trace.Clear();
    api.InitBCamera();
    EXPECT_EQ(0u, trace.LinesStartingWith("Loadlibrary for").size());
    // ...but the next one takes it.
    api.ReleaseCameraSDK();
    api.InitBCamera();
    EXPECT_EQ(std::vector<std::string>{"Loadlibrary for PRSDK.dll failed"},
              trace.LinesStartingWith("Loadlibrary for"));
}

TEST_F(LibraryFrame, InitRecordPathWithoutTerminatorIsReadAsItsFirst260Units) {
    const ZrvApi& api = Load();
    ZRV_SDK_INIT init = InitRecord(7);
    std::fill(std::begin(init.INIPath), std::end(init.INIPath), L'a');
    ASSERT_EQ(ZRVOK, api.InitCameraSDK(&init));
    std::string expected = "ShowAFButton(1), SDKVER(7), INIPath(" + std::string(260, 'a') + "), JpegQuality(80)";
    EXPECT_TRUE(trace.Contains(expected)) << JoinLines(trace.Lines());
}

TEST_F(LibraryFrame, SdkLibraryBesideTheLibraryIsBoundCompletelyOrNotAtAll) {
    struct Case {
        const char* fixture;
        const Sdk& sdk;
        bool bound;
    };
    const Case cases[] = {
        {"simulated PRSDK", kPrsdk, true},
        {"PRSDK without PR_RC_GetReleasedData", kPrsdk, false},
        {"simulated EDSDK", kEdsdk, true},
        {"EDSDK without EdsGetLength", kEdsdk, false},
        {"simulated CDSDK", kCdsdk, true},
        {"CDSDK without CDCloseSource", kCdsdk, false},
    };
    const wchar_t* fixtures[] = {
        // The simulated SDKs are complete; fixtures stand in where an entry point is missing.
        L"PRSDK.dll", L"fixtures\\fixture_PRSDK_without_PR_RC_GetReleasedData.dll",
        L"EDSDK.dll", L"fixtures\\fixture_EDSDK_without_EdsGetLength.dll",
        L"CDSDK.dll", L"fixtures\\fixture_CDSDK_without_CDCloseSource.dll",
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        LibraryFolder fresh;
        fresh.AddFromBin(fixtures[i], c.sdk.library);
        fresh.Load();
        ZRV_SDK_INIT init = InitRecord(c.sdk.version);
        fresh.Api().InitCameraSDK(&init);
        trace.Clear();
        ZRVRESULT culture = fresh.Api().SetPelorinCultureW(nullptr);
        HMODULE sdk = GetModuleHandleW(fresh.Dir().File(c.sdk.library).c_str());
        if (c.bound) {
            EXPECT_EQ(ZRVOK, culture) << c.fixture;
            EXPECT_NE(nullptr, sdk) << c.fixture;
            EXPECT_FALSE(trace.Contains("None of the SDK libs present")) << c.fixture;
        } else {
            EXPECT_EQ(ZRV_E_SDK_NOT_LOADED, culture) << c.fixture;
            EXPECT_EQ(nullptr, sdk) << c.fixture << ": an incomplete library is freed again";
            EXPECT_TRUE(trace.Contains("None of the SDK libs present")) << c.fixture;
        }
        fresh.Unload();
        EXPECT_EQ(nullptr, GetModuleHandleW(fresh.Dir().File(c.sdk.library).c_str())) << c.fixture;
    }
}

TEST_F(LibraryFrame, SdkLibraryInTheCurrentDirectoryIsNeverLoaded) {
    TempDir planted;
    CopyFileTo(BinDirectory() + L"\\fixtures\\fixture_PRSDK.dll", planted.File(L"PRSDK.dll"));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(planted.Path().c_str());
    const ZrvApi& api = Load();
    ZRVRESULT rc = api.SetPelorinCultureW(nullptr);
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(ZRV_E_SDK_NOT_LOADED, rc);
    EXPECT_EQ(nullptr, GetModuleHandleW(planted.File(L"PRSDK.dll").c_str()));
}

TEST_F(LibraryFrame, AFaultInsideTheSdkAtDestructionIsCaughtAndLogged) {
    lib.AddFromBin(L"fixtures\\fixture_PRSDK_faulting_PR_FinishSDK.dll", L"PRSDK.dll");
    const ZrvApi& api = Load();
    api.InitBCamera();
    EXPECT_EQ(ZRVOK, api.ReleaseCameraSDK());
    std::vector<std::string> lines = trace.LinesStartingWith("PR_FinishSDK failed LastError = 0x");
    ASSERT_EQ(1u, lines.size()) << JoinLines(trace.Lines());
    EXPECT_EQ(std::string("PR_FinishSDK failed LastError = 0x").size() + 8, lines[0].size());
    // The library goes on working.
    EXPECT_EQ(1, api.InitBCamera());
}

namespace {
LONG CALLBACK ContinueAfterTestException(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != 0xE0000123) return EXCEPTION_CONTINUE_SEARCH;
    ++*reinterpret_cast<int*>(info->ExceptionRecord->ExceptionInformation[0]);
    return EXCEPTION_CONTINUE_EXECUTION;
}
}  // namespace

TEST_F(LibraryFrame, UnloadingLeavesNoFaultHandlerBehind) {
    lib.AddFromBin(L"fixtures\\fixture_PRSDK_faulting_PR_FinishSDK.dll", L"PRSDK.dll");
    const ZrvApi& api = Load();
    api.InitBCamera();
    api.ReleaseCameraSDK();  // guarded SDK call: the library's fault handler is in place
    lib.Unload();

    // Our handler runs after any handler still registered; one left by the unloaded library
    // would run first, from freed memory.
    PVOID ours = AddVectoredExceptionHandler(0, ContinueAfterTestException);
    int seen = 0;
    ULONG_PTR args[1] = {reinterpret_cast<ULONG_PTR>(&seen)};
    RaiseException(0xE0000123, 0, 1, args);
    RemoveVectoredExceptionHandler(ours);
    EXPECT_EQ(1, seen);
}

// Culture resources, chosen by the calling thread's locale, seen through the trace.
namespace {

const char* kHexFailed = "Inside LoadResourcesForCulture:: ZrvPelorinRes_Hex.dll failed to load";
const char* kHexLoaded = "Inside LoadResourcesForCulture:: ZrvPelorinRes_Hex.dll loaded successfully";
const char* kEnglish = "Inside LoadResourcesForCulture:: English Resource selected";
const char* kArabic = "Inside LoadResourcesForCulture:: Arabic Resource selected";
const char* kLanguageFailed = "Inside LoadResourcesForCulture:: ZrvPelorinRes_en.dll failed to load";
const char* kLanguageLoaded = "Inside LoadResourcesForCulture:: ZrvPelorinRes_en.dll loaded successfully";
const char* kLastFailed = "Inside LoadResourcesForCulture:: TollmarkRes.dll failed to load";
const char* kLastLoaded = "Inside LoadResourcesForCulture:: TollmarkRes.dll loaded successfully";

class ThreadLocale {
public:
    explicit ThreadLocale(LCID locale) : previous_(GetThreadLocale()) { SetThreadLocale(locale); }
    ~ThreadLocale() { SetThreadLocale(previous_); }

private:
    LCID previous_;
};

class Cultures : public LibraryFrame {
protected:
    // A camera without SDK, so the culture exports pass the guard.
    const ZrvApi& LoadWithoutSdk() {
        const ZrvApi& api = Load();
        ZRV_SDK_INIT init = InitRecord(7);
        api.InitCameraSDK(&init);
        api.InitBCamera();
        trace.Clear();
        return api;
    }
    std::vector<std::string> CultureLines() {
        return trace.LinesStartingWith("Inside LoadResourcesForCulture");
    }
    std::string ExeLine() {
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        return "Inside LoadResourcesForCulture-----Path and Name is----=\t" + Narrow(exe);
    }
    std::string LibraryLines(const std::wstring& file) {
        return "Inside LoadResourcesForCulture-----Path and Name of resource dll is----=\t" +
               Narrow(lib.Dir().File(file));
    }
};

}  // namespace

TEST_F(Cultures, LocaleFallBackChainsWithNoCultureLibraryPresent) {
    struct Case {
        LCID locale;
        std::vector<std::string> expected;
    };
    const ZrvApi& api = LoadWithoutSdk();
    const Case cases[] = {
        {0x0409, {kHexFailed, kEnglish, kLanguageFailed, kLastFailed}},
        {0x0C01, {kHexFailed, kArabic, kLanguageFailed, kLastFailed}},
        {0x0407, {kHexFailed, kLanguageFailed, kLastFailed}},
        {0x1009, {kHexFailed, kEnglish, kLanguageFailed, kLastFailed}},
    };
    for (const Case& c : cases) {
        ThreadLocale locale(c.locale);
        trace.Clear();
        EXPECT_EQ(ZRVOK, api.SetPelorinCultureW(nullptr)) << std::hex << c.locale;
        std::vector<std::string> expected = c.expected;
        expected.push_back(ExeLine());
        EXPECT_EQ(expected, CultureLines()) << std::hex << c.locale;
    }
}

TEST_F(Cultures, LanguageFallBackFindsTheLibraryBesideTheDll) {
    lib.AddFromBin(L"ZrvPelorinRes_en.dll");
    lib.AddFromBin(L"ZrvPelorinRes_ar.dll");
    const ZrvApi& api = LoadWithoutSdk();
    {
        ThreadLocale locale(0x1009);
        api.SetPelorinCultureW(L"");
        EXPECT_EQ((std::vector<std::string>{
                      kHexFailed, kEnglish, kLanguageLoaded, LibraryLines(L"ZrvPelorinRes_en.dll"),
                      "Inside LoadResourcesForCulture-----The Version of resource dll is------=\t1.0.0.0"}),
                  CultureLines());
    }
    {
        ThreadLocale locale(0x0C01);
        trace.Clear();
        api.SetPelorinCultureA(nullptr);
        std::vector<std::string> lines = CultureLines();
        ASSERT_EQ(5u, lines.size()) << JoinLines(lines);
        EXPECT_EQ(kArabic, lines[1]);
        EXPECT_EQ(kLanguageLoaded, lines[2]);  // the text names English whatever was loaded
        EXPECT_EQ(LibraryLines(L"ZrvPelorinRes_ar.dll"), lines[3]);
    }
}

TEST_F(Cultures, LocaleLibraryAndLastResortAreTried) {
    lib.AddFromBin(L"ZrvPelorinRes_ar.dll", L"ZrvPelorinRes_0407.DLL");
    lib.AddFromBin(L"ZrvPelorinRes_en.dll", L"TollmarkRes.dll");
    const ZrvApi& api = LoadWithoutSdk();
    {
        ThreadLocale locale(0x0407);
        api.SetPelorinCultureW(nullptr);
        std::vector<std::string> lines = CultureLines();
        ASSERT_EQ(3u, lines.size()) << JoinLines(lines);
        EXPECT_EQ(kHexLoaded, lines[0]);
        EXPECT_EQ(LibraryLines(L"ZrvPelorinRes_0407.DLL"), lines[1]);
    }
    {
        ThreadLocale locale(0x040C);
        trace.Clear();
        api.SetPelorinCultureW(nullptr);
        std::vector<std::string> lines = CultureLines();
        ASSERT_EQ(5u, lines.size()) << JoinLines(lines);
        EXPECT_EQ((std::vector<std::string>{kHexFailed, kLanguageFailed, kLastLoaded,
                                            LibraryLines(L"TollmarkRes.dll")}),
                  std::vector<std::string>(lines.begin(), lines.begin() + 4));
    }
}

TEST_F(Cultures, ANamedCultureThatLoadsNeedsNoFallBack) {
    lib.AddFromBin(L"ZrvPelorinRes_ar.dll");
    const ZrvApi& api = LoadWithoutSdk();
    EXPECT_EQ(ZRVOK, api.SetPelorinCultureW(L"ZrvPelorinRes_ar.dll"));
    EXPECT_EQ(std::vector<std::string>{}, CultureLines());
    // The message cache reloads from the Arabic library: none of its strings is missing.
    EXPECT_EQ(0u, trace.LinesStartingWith("Inside GetResourceString").size());

    TempDir elsewhere;
    CopyFileTo(BinDirectory() + L"\\ZrvPelorinRes_en.dll", elsewhere.File(L"texts.dll"));
    trace.Clear();
    EXPECT_EQ(ZRVOK, api.SetPelorinCultureA(Narrow(elsewhere.File(L"texts.dll")).c_str()));
    EXPECT_EQ(std::vector<std::string>{}, CultureLines());
}

TEST_F(Cultures, ACultureThatCannotLoadFallsBackSilently) {
    const ZrvApi& api = LoadWithoutSdk();
    ThreadLocale locale(0x0409);
    EXPECT_EQ(ZRVOK, api.SetPelorinCultureW(L"NoSuchCulture.dll"));
    EXPECT_EQ(5u, CultureLines().size());
}

TEST_F(Cultures, MessageCacheWithoutCultureLibraryMissesExactlyTheLibraryOnlyTexts) {
    const ZrvApi& api = LoadWithoutSdk();
    ThreadLocale locale(0x0409);
    api.SetPelorinCultureW(nullptr);
    std::vector<std::string> misses = trace.LinesStartingWith("Inside GetResourceString");
    std::vector<std::string> expected;
    for (int id : {611, 614, 615, 616, 617, 618, 619, 620, 621, 622, 623, 624, 625, 626, 627,
                   628, 629, 630, 631, 632, 633, 634, 635, 636, 637})
        expected.push_back(
            "Inside GetResourceString with m_hResourceDLL == NULL, String not found for Resource ID = " +
            std::to_string(id));
    // Entries 3 and 11 (strings 604 and 612) are never asked for.
    EXPECT_EQ(expected, misses);
}

TEST_F(Cultures, UnloadNamesTheCultureLibraryAndItsVersion) {
    lib.AddFromBin(L"ZrvPelorinRes_en.dll");
    const ZrvApi& api = LoadWithoutSdk();
    api.SetPelorinCultureW(L"ZrvPelorinRes_en.dll");
    lib.Unload();
    EXPECT_TRUE(trace.ContainsInOrder(
        {"Inside ExitInstance-----Path and Name of resource dll is----=\t" +
             Narrow(lib.Dir().File(L"ZrvPelorinRes_en.dll")),
         "Inside ExitInstance-----The Version of resource dll is------=  1.0.0.0"}))
        << JoinLines(trace.Lines());
}
