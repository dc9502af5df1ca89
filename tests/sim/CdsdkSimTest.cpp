// The simulated CDSDK.dll called directly: enumerations and their end, release-camera
// settings, pushed format-1 frames, released items, the camera-lost event.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "SimDll.h"
#include "TempDir.h"
#include "camera/sdk/CDSDK.h"

namespace {

struct EventSeen {
    uint32_t event = 0;
    DWORD thread = 0;
};
std::mutex g_lock;
std::vector<EventSeen> g_events;
std::vector<uint32_t> g_formats;
std::vector<std::vector<uint8_t>> g_frames;

cdUInt32 CDAPI OnEvent(cdUInt32 event, const void*, cdUInt32, cdContext) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_events.push_back({event, GetCurrentThreadId()});
    return 0;
}

cdUInt32 CDAPI OnFrame(const void* data, cdUInt32 size, cdUInt32 format, cdContext) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_formats.push_back(format);
    g_frames.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return 0;
}

cdUInt32 CDAPI OnRelease(cdUInt32, const void*, cdUInt32, cdContext) { return 0; }

class CdsdkSim : public ::testing::Test {
protected:
    zrvtest::SimCamera& cd = SimulatedCdsdk();
    cdHSource source = nullptr;

    void SetUp() override {
        std::lock_guard<std::mutex> lock(g_lock);
        g_events.clear();
        g_formats.clear();
        g_frames.clear();
    }
    void TearDown() override {
        if (source) {
            SIM_FN(cd, CDTermViewfinder)(source);
            SIM_FN(cd, CDExitReleaseControl)(source);
            SIM_FN(cd, CDCloseSource)(source);
        }
        while (SIM_FN(cd, CDFinishSDK)() == 0) {
        }
    }

    void Start(const std::string& scenario = "") {
        cd.Reset(scenario);
        cdVersionInfo version = {40, 7, 0, 0, {}};
        ASSERT_EQ(SIM_FN(cd, CDStartSDK)(&version, 0), 0u);
    }

    void Open(const std::string& scenario = "") {
        Start(scenario);
        cdHEnum devices = nullptr;
        ASSERT_EQ(SIM_FN(cd, CDEnumDeviceReset)(1, &devices), 0u);
        cdSourceInfo info = {};
        ASSERT_EQ(SIM_FN(cd, CDEnumDeviceNext)(devices, &info), 0u);
        ASSERT_EQ(SIM_FN(cd, CDEnumDeviceRelease)(devices), 0u);
        ASSERT_EQ(SIM_FN(cd, CDOpenSource)(&info, &source), 0u);
        cdHandle cookie = 0;
        ASSERT_EQ(SIM_FN(cd, CDRegisterEventCallbackFunction)(source, &OnEvent, 0, &cookie), 0u);
        ASSERT_EQ(SIM_FN(cd, CDEnterReleaseControl)(source, &OnRelease, 0), 0u);
    }

    // Every value of a 16-bit enumeration, and the result of the Next that ended it.
    template <class Reset, class Next, class Release>
    std::vector<uint32_t> Walk(Reset reset, Next next, Release release, cdError* end) {
        std::vector<uint32_t> values;
        cdHEnum e = nullptr;
        EXPECT_EQ(reset(source, &e), 0u);
        cdUInt16 v = 0;
        while ((*end = next(e, &v)) == 0 && values.size() < 1000) values.push_back(v);
        EXPECT_EQ(next(e, &v), *end) << "the end stays the end";
        EXPECT_EQ(release(e), 0u);
        EXPECT_EQ(release(e), uint32_t(cdINVALID_HANDLE)) << "released once";
        return values;
    }
};

}  // namespace

TEST_F(CdsdkSim, ValueEnumerationsListTheOfferedValuesThenEnd) {
    Open("[Properties]\nAvValue = 0x20 | 0x20 0x28 0x30\nWhiteBalance = 0 |\n");
    cdError end = 0;
    EXPECT_EQ(Walk(SIM_FN(cd, CDEnumAvValueReset), SIM_FN(cd, CDEnumAvValueNext),
                   SIM_FN(cd, CDEnumAvValueRelease), &end),
              (std::vector<uint32_t>{0x20, 0x28, 0x30}));
    EXPECT_EQ(end, uint32_t(cdENUM_NA));
    EXPECT_TRUE(Walk(SIM_FN(cd, CDEnumWBSettingReset), SIM_FN(cd, CDEnumWBSettingNext),
                     SIM_FN(cd, CDEnumWBSettingRelease), &end)
                    .empty());
    EXPECT_EQ(end, uint32_t(cdENUM_NA));
    std::vector<uint32_t> tv = Walk(SIM_FN(cd, CDEnumTvValueReset), SIM_FN(cd, CDEnumTvValueNext),
                                    SIM_FN(cd, CDEnumTvValueRelease), &end);
    EXPECT_GE(tv.size(), 20u);
    EXPECT_LE(tv.size(), 40u);
}

TEST_F(CdsdkSim, WithoutACameraTheDeviceEnumerationIsEmpty) {
    Start("[Camera]\nPresent = 0\n");
    cdHEnum devices = nullptr;
    ASSERT_EQ(SIM_FN(cd, CDEnumDeviceReset)(1, &devices), 0u);
    cdUInt32 count = 9;
    ASSERT_EQ(SIM_FN(cd, CDGetDeviceCount)(devices, &count), 0u);
    EXPECT_EQ(count, 0u);
    cdSourceInfo info = {};
    EXPECT_EQ(SIM_FN(cd, CDEnumDeviceNext)(devices, &info), uint32_t(cdENUM_NA));
    EXPECT_EQ(SIM_FN(cd, CDEnumDeviceRelease)(devices), 0u);
}

TEST_F(CdsdkSim, VolumesDevicePropertiesAndImageFormatsAreEnumerated) {
    Open("[Properties]\nImageFormat = 1,0 | 1,0 2,0 1,1\n");
    cdHEnum volumes = nullptr;
    ASSERT_EQ(SIM_FN(cd, CDEnumVolumeReset)(source, &volumes), 0u);
    cdHVolume volume = nullptr;
    ASSERT_EQ(SIM_FN(cd, CDEnumVolumeNext)(volumes, &volume), 0u);
    cdVolumeInfo vi = {};
    ASSERT_EQ(SIM_FN(cd, CDGetVolumeInfo)(volume, &vi), 0u);
    EXPECT_GT(vi.Capacity, 0u);
    EXPECT_EQ(SIM_FN(cd, CDEnumVolumeNext)(volumes, &volume) & 0xFFFF, uint32_t(cdENUM_NA));
    EXPECT_EQ(SIM_FN(cd, CDEnumVolumeRelease)(volumes), 0u);

    cdHEnum props = nullptr;
    ASSERT_EQ(SIM_FN(cd, CDEnumDevicePropertyReset)(source, 0, &props), 0u);
    uint32_t flags = 0;
    cdUInt32 size = 4;
    ASSERT_EQ(SIM_FN(cd, CDGetDevicePropertyData)(source, cdDEVICE_PROP_CAPABILITIES, &size, &flags, 0), 0u);
    EXPECT_EQ(flags & cdCAPABILITY_REMOTE_RELEASE, uint32_t(cdCAPABILITY_REMOTE_RELEASE));
    char name[64] = {};
    size = sizeof name;
    ASSERT_EQ(SIM_FN(cd, CDGetDevicePropertyData)(source, cdDEVICE_PROP_MODEL_NAME, &size, name, 0), 0u);
    EXPECT_STREQ(name, "Canon PowerShot S80");
    EXPECT_EQ(SIM_FN(cd, CDEnumDevicePropertyRelease)(props), 0u);

    cdHEnum formats = nullptr;
    ASSERT_EQ(SIM_FN(cd, CDEnumImageFormatAttributeReset)(source, &formats), 0u);
    cdUInt32 count = 0;
    ASSERT_EQ(SIM_FN(cd, CDGetImageFormatAttributeCount)(formats, &count), 0u);
    EXPECT_EQ(count, 3u);
    std::vector<std::pair<int, int>> items;
    cdImageFormatItem item = {};
    while (SIM_FN(cd, CDEnumImageFormatAttributeNext)(formats, &item) == 0)
        items.emplace_back(item.Quality, item.Size);
    EXPECT_EQ(items, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 1}}));
    EXPECT_EQ(SIM_FN(cd, CDEnumImageFormatAttributeRelease)(formats), 0u);
}

TEST_F(CdsdkSim, ReleaseSettingsAreListedReadAndWrittenAsTwoByteValues) {
    Open("[Properties]\nFocusPoint = -\nISOSpeed = 0x48 | 0x40 0x48 0x50\n");
    cdHEnum settings = nullptr;
    ASSERT_EQ(SIM_FN(cd, CDEnumRelCamSettingReset)(source, &settings), 0u);
    std::vector<uint32_t> ids;
    cdRelCamSettingElem elem = {};
    while (SIM_FN(cd, CDEnumRelCamSettingNext)(settings, &elem) == 0) {
        ids.push_back(elem.SettingId);
        EXPECT_EQ(elem.DataSize, 2u);
    }
    EXPECT_EQ(SIM_FN(cd, CDEnumRelCamSettingRelease)(settings), 0u);
    EXPECT_NE(std::find(ids.begin(), ids.end(), uint32_t(cdREL_SET_ISO_SPEED)), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), uint32_t(cdREL_SET_FOCUS_POINT)), ids.end());

    cdHEnum values = nullptr;
    cdUInt32 elementSize = 0;
    ASSERT_EQ(SIM_FN(cd, CDEnumRelCamSettingDataReset)(source, cdREL_SET_ISO_SPEED, &values, &elementSize), 0u);
    EXPECT_EQ(elementSize, 2u);
    std::vector<uint32_t> offered;
    uint16_t v = 0;
    while (SIM_FN(cd, CDEnumRelCamSettingDataNext)(values, 2, &v) == 0) offered.push_back(v);
    EXPECT_EQ(offered, (std::vector<uint32_t>{0x40, 0x48, 0x50}));
    EXPECT_EQ(SIM_FN(cd, CDEnumRelCamSettingDataRelease)(values), 0u);

    uint16_t iso = 0x50;
    ASSERT_EQ(SIM_FN(cd, CDSetRelCamSettingData)(source, cdREL_SET_ISO_SPEED, 2, &iso), 0u);
    uint16_t read = 0;
    ASSERT_EQ(SIM_FN(cd, CDGetRelCamSettingData)(source, cdREL_SET_ISO_SPEED, 2, &read), 0u);
    EXPECT_EQ(read, 0x50);
    EXPECT_EQ(SIM_FN(cd, CDGetRelCamSettingData)(source, cdREL_SET_FOCUS_POINT, 2, &read),
              uint32_t(cdNOT_SUPPORTED));
}

TEST_F(CdsdkSim, AReleaseReportsOneOrTwoJpegItems) {
    for (int items : {1, 2}) {
        Open("[Camera]\nReleaseItems = " + std::to_string(items) +
             "\n[Still]\nWidth = 640\nHeight = 480\n");
        ASSERT_EQ(SIM_FN(cd, CDSelectReleaseDataKind)(source, cdREL_KIND_BOTH), 0u);
        cdUInt32 produced = 0;
        ASSERT_EQ(SIM_FN(cd, CDRelease)(source, 0, nullptr, 0, 1, &produced), 0u);
        EXPECT_EQ(produced, uint32_t(items));
        cdHStream stream = nullptr;
        ASSERT_EQ(SIM_FN(cd, CDCreateMemStream)(1000000, 1000000, &stream), 0u);
        cdStgMedium medium = {cdMEDIUM_MEMORY_STREAM, stream};
        for (int i = 0; i < items; ++i) {
            ASSERT_EQ(SIM_FN(cd, CDGetReleasedData)(source, nullptr, 0, 3, nullptr, &medium), 0u);
            cdUInt32 size = 0;
            void* data = nullptr;
            ASSERT_EQ(SIM_FN(cd, CDGetStreamInfo)(stream, &size, &data), 0u);
            int w = 0, h = 0;
            ASSERT_TRUE(IsJpeg(data, size));
            ASSERT_TRUE(JpegSize(data, size, &w, &h));
            EXPECT_EQ(w, 640);
        }
        EXPECT_NE(SIM_FN(cd, CDGetReleasedData)(source, nullptr, 0, 3, nullptr, &medium) & 0xFFFF, 0u)
            << "no item beyond those reported";
        EXPECT_EQ(SIM_FN(cd, CDDestroyMemStream)(stream), 0u);
        TearDown();
        source = nullptr;
    }
}

TEST_F(CdsdkSim, ViewFinderPushesFormatOneFramesFromItsOwnThread) {
    Open();
    ASSERT_EQ(SIM_FN(cd, CDStartViewfinder)(source, 1, &OnFrame, 0), 0u);
    ASSERT_TRUE(PumpUntil([] {
        std::lock_guard<std::mutex> lock(g_lock);
        return g_frames.size() >= 2;
    }, 5000));
    ASSERT_EQ(SIM_FN(cd, CDTermViewfinder)(source), 0u);
    std::lock_guard<std::mutex> lock(g_lock);
    for (uint32_t f : g_formats) EXPECT_EQ(f, uint32_t(cdVF_FORMAT_JPEG));
    EXPECT_TRUE(IsJpeg(g_frames[0].data(), g_frames[0].size()));
    EXPECT_NE(g_frames[0], g_frames[1]);
}

TEST_F(CdsdkSim, UnpluggingReportsTheCameraGoneByItsEvent) {
    Open();
    cd.Unplug();
    ASSERT_TRUE(PumpUntil([] {
        std::lock_guard<std::mutex> lock(g_lock);
        return !g_events.empty();
    }, 3000));
    {
        std::lock_guard<std::mutex> lock(g_lock);
        EXPECT_EQ(g_events[0].event & cdEVENT_CATEGORY_MASK, uint32_t(cdEVENT_CATEGORY_SHUTDOWN));
        EXPECT_EQ(g_events[0].event & cdEVENT_INTERNAL, 0u);
        EXPECT_NE(g_events[0].thread, GetCurrentThreadId());
    }
    cdUInt16 av = 0;
    EXPECT_EQ(SIM_FN(cd, CDGetAvValue)(source, &av), 0x80u);
    cd.Plug();
    EXPECT_EQ(SIM_FN(cd, CDGetAvValue)(source, &av), 0x80u) << "the old source stays dead";
}

TEST_F(CdsdkSim, ZoomingInMagnifiesTheScene) {
    zrvtest::TempDir dir;
    // Blue, with a red square in the middle that zooming in spreads over a point beside it.
    std::string bmp = SolidBmp(200, 100, 20, 20, 220);
    const int stride = (200 * 3 + 3) & ~3;
    for (int y = 30; y < 70; ++y)
        for (int x = 80; x < 120; ++x) {
            size_t at = 54 + static_cast<size_t>(y) * stride + x * 3;
            bmp[at] = 20;
            bmp[at + 1] = 20;
            bmp[at + 2] = static_cast<char>(220);
        }
    dir.WriteFile(L"square.bmp", bmp);
    Open("[LiveView]\nPicture = " + zrvtest::Narrow(dir.File(L"square.bmp")) +
         "\n[Still]\nWidth = 200\nHeight = 100\n[Camera]\nZoomMax = 10\nZoomMaxDigital = 10\n");
    auto shoot = [&] {
        cdUInt32 items = 0;
        EXPECT_EQ(SIM_FN(cd, CDRelease)(source, 0, nullptr, 0, 1, &items), 0u);
        cdHStream stream = nullptr;
        EXPECT_EQ(SIM_FN(cd, CDCreateMemStream)(1000000, 1000000, &stream), 0u);
        cdStgMedium medium = {cdMEDIUM_MEMORY_STREAM, stream};
        EXPECT_EQ(SIM_FN(cd, CDGetReleasedData)(source, nullptr, 0, 3, nullptr, &medium), 0u);
        cdUInt32 size = 0;
        void* data = nullptr;
        EXPECT_EQ(SIM_FN(cd, CDGetStreamInfo)(stream, &size, &data), 0u);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        SIM_FN(cd, CDDestroyMemStream)(stream);
        return bytes;
    };
    std::vector<uint8_t> wide = shoot();
    ASSERT_EQ(SIM_FN(cd, CDSetZoomPos)(source, 10), 0u);
    cdUInt32 position = 0;
    ASSERT_EQ(SIM_FN(cd, CDGetZoomPos)(source, &position), 0u);
    EXPECT_EQ(position, 10u);
    std::vector<uint8_t> tele = shoot();
    uint8_t r = 0, g = 0, b = 0;
    ASSERT_TRUE(ColourAt(wide.data(), wide.size(), 0.33, 0.5, &r, &g, &b));
    EXPECT_GT(b, r) << "beside the square at the widest position";
    ASSERT_TRUE(ColourAt(tele.data(), tele.size(), 0.33, 0.5, &r, &g, &b));
    EXPECT_GT(r, b) << "inside the magnified square at the longest position";
}

TEST_F(CdsdkSim, TheDefaultCameraOffersValuesForEveryProperty) {
    Open();
    using Reset = cdError(CDAPI*)(cdHSource, cdHEnum*);
    using Next = cdError(CDAPI*)(cdHEnum, cdUInt16*);
    using Release = cdError(CDAPI*)(cdHEnum);
    using Get = cdError(CDAPI*)(cdHSource, cdUInt16*);
    const struct {
        const char* name;
        Get get;
        Reset reset;
        Next next;
        Release release;
    } families[] = {
        {"shooting mode", SIM_FN(cd, CDGetShootingMode), SIM_FN(cd, CDEnumShootingModeReset),
         SIM_FN(cd, CDEnumShootingModeNext), SIM_FN(cd, CDEnumShootingModeRelease)},
        {"aperture", SIM_FN(cd, CDGetAvValue), SIM_FN(cd, CDEnumAvValueReset),
         SIM_FN(cd, CDEnumAvValueNext), SIM_FN(cd, CDEnumAvValueRelease)},
        {"shutter", SIM_FN(cd, CDGetTvValue), SIM_FN(cd, CDEnumTvValueReset),
         SIM_FN(cd, CDEnumTvValueNext), SIM_FN(cd, CDEnumTvValueRelease)},
        {"white balance", SIM_FN(cd, CDGetWBSetting), SIM_FN(cd, CDEnumWBSettingReset),
         SIM_FN(cd, CDEnumWBSettingNext), SIM_FN(cd, CDEnumWBSettingRelease)},
        {"focus distance", SIM_FN(cd, CDGetAFDistanceSetting),
         SIM_FN(cd, CDEnumAFDistanceSettingReset), SIM_FN(cd, CDEnumAFDistanceSettingNext),
         SIM_FN(cd, CDEnumAFDistanceSettingRelease)},
        {"exposure compensation", SIM_FN(cd, CDGetExposureComp),
         SIM_FN(cd, CDEnumExposureCompReset), SIM_FN(cd, CDEnumExposureCompNext),
         SIM_FN(cd, CDEnumExposureCompRelease)},
    };
    for (const auto& f : families) {
        cdUInt16 current = 0xFFFF;
        ASSERT_EQ(f.get(source, &current), 0u) << f.name;
        cdError end = 0;
        std::vector<uint32_t> offered = Walk(f.reset, f.next, f.release, &end);
        EXPECT_GE(offered.size(), 2u) << f.name;
        EXPECT_NE(std::find(offered.begin(), offered.end(), current), offered.end()) << f.name;
    }
    cdError end = 0;
    EXPECT_GE(Walk(SIM_FN(cd, CDEnumFlashSettingReset), SIM_FN(cd, CDEnumFlashSettingNext),
                   SIM_FN(cd, CDEnumFlashSettingRelease), &end)
                  .size(),
              2u);
    for (uint32_t id : {cdREL_SET_BEEP, cdREL_SET_METERING_MODE, cdREL_SET_FOCUS_POINT,
                        cdREL_SET_CONTRAST, cdREL_SET_COLOR_GAIN, cdREL_SET_SHARPNESS,
                        cdREL_SET_ISO_SPEED, cdREL_SET_PHOTO_EFFECT, cdREL_SET_AF_LIGHT}) {
        cdHEnum values = nullptr;
        cdUInt32 elementSize = 0;
        ASSERT_EQ(SIM_FN(cd, CDEnumRelCamSettingDataReset)(source, id, &values, &elementSize), 0u)
            << std::hex << id;
        int count = 0;
        uint16_t v = 0;
        while (SIM_FN(cd, CDEnumRelCamSettingDataNext)(values, 2, &v) == 0) ++count;
        EXPECT_GE(count, 2) << std::hex << id;
        EXPECT_EQ(SIM_FN(cd, CDEnumRelCamSettingDataRelease)(values), 0u);
    }
}
