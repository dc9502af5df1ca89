// The simulated EDSDK.dll called directly: sessions, properties, events on the initialising
// thread's queue, live view, stills, RAW, unplugging.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "SimDll.h"
#include "TempDir.h"
#include "camera/sdk/EDSDK.h"

namespace {

struct Seen {
    uint32_t event = 0;
    uint32_t detail = 0;  // property id, or the object reference
    DWORD thread = 0;
};

std::vector<Seen> g_propertyEvents;
std::vector<Seen> g_objectEvents;
std::vector<Seen> g_stateEvents;

EdsError EDSCALLBACK OnProperty(EdsPropertyEvent event, EdsPropertyID property, EdsUInt32,
                                EdsVoid*) {
    g_propertyEvents.push_back({event, property, GetCurrentThreadId()});
    return 0;
}
EdsError EDSCALLBACK OnObject(EdsObjectEvent event, EdsBaseRef object, EdsVoid*) {
    g_objectEvents.push_back({event, static_cast<uint32_t>(uintptr_t(object)), GetCurrentThreadId()});
    return 0;
}
EdsError EDSCALLBACK OnState(EdsStateEvent event, EdsUInt32, EdsVoid*) {
    g_stateEvents.push_back({event, 0, GetCurrentThreadId()});
    return 0;
}

class EdsdkSim : public ::testing::Test {
protected:
    zrvtest::SimCamera& ed = SimulatedEdsdk();

    void SetUp() override {
        g_propertyEvents.clear();
        g_objectEvents.clear();
        g_stateEvents.clear();
        ed.Reset("[Still]\nWidth = 600\nHeight = 400\n");
    }
    void TearDown() override {
        while (SIM_FN(ed, EdsTerminateSDK)() == 0) {
        }
    }

    // Connection as the library makes it, up to an open session with pictures saved to the
    // computer; returns the camera.
    EdsCameraRef Open() {
        EXPECT_EQ(SIM_FN(ed, EdsInitializeSDK)(), 0u);
        EdsCameraListRef list = nullptr;
        EXPECT_EQ(SIM_FN(ed, EdsGetCameraList)(&list), 0u);
        EdsUInt32 count = 0;
        EXPECT_EQ(SIM_FN(ed, EdsGetChildCount)(list, &count), 0u);
        EXPECT_EQ(count, 1u);
        EdsCameraRef camera = nullptr;
        EXPECT_EQ(SIM_FN(ed, EdsGetChildAtIndex)(list, 0, &camera), 0u);
        SIM_FN(ed, EdsRelease)(list);
        EXPECT_EQ(SIM_FN(ed, EdsSetPropertyEventHandler)(camera, kEdsPropertyEvent_All, &OnProperty, nullptr), 0u);
        EXPECT_EQ(SIM_FN(ed, EdsSetObjectEventHandler)(camera, kEdsObjectEvent_All, &OnObject, nullptr), 0u);
        EXPECT_EQ(SIM_FN(ed, EdsSetCameraStateEventHandler)(camera, kEdsStateEvent_All, &OnState, nullptr), 0u);
        EXPECT_EQ(SIM_FN(ed, EdsOpenSession)(camera), 0u);
        EdsUInt32 saveTo = kEdsSaveTo_Host;
        EXPECT_EQ(SIM_FN(ed, EdsSetPropertyData)(camera, kEdsPropID_SaveTo, 0, 4, &saveTo), 0u);
        EdsCapacity capacity = {0x7FFFFFFF, 0x1000, 1};
        EXPECT_EQ(SIM_FN(ed, EdsSetCapacity)(camera, capacity), 0u);
        return camera;
    }

    EdsError SetOutputDevice(EdsCameraRef camera, EdsUInt32 device) {
        return SIM_FN(ed, EdsSetPropertyData)(camera, kEdsPropID_Evf_OutputDevice, 0, 4, &device);
    }

    std::vector<uint8_t> Download(EdsDirectoryItemRef item, EdsDirectoryItemInfo* info,
                                  EdsError* rc) {
        EXPECT_EQ(SIM_FN(ed, EdsGetDirectoryItemInfo)(item, info), 0u);
        EdsStreamRef stream = nullptr;
        EXPECT_EQ(SIM_FN(ed, EdsCreateMemoryStream)(0, &stream), 0u);
        *rc = SIM_FN(ed, EdsDownload)(item, info->size, stream);
        SIM_FN(ed, EdsDownloadComplete)(item);
        EdsVoid* data = nullptr;
        EdsUInt64 length = 0;
        EXPECT_EQ(SIM_FN(ed, EdsGetPointer)(stream, &data), 0u);
        EXPECT_EQ(SIM_FN(ed, EdsGetLength)(stream, &length), 0u);
        std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                                   static_cast<const uint8_t*>(data) + length);
        SIM_FN(ed, EdsRelease)(stream);
        SIM_FN(ed, EdsRelease)(item);
        return bytes;
    }
};

}  // namespace

TEST_F(EdsdkSim, TheLogShowsTheFiveSessionCallsWithTheirValues) {
    EdsCameraRef camera = Open();
    const std::string ref = "0x" + [camera] {
        char b[16];
        snprintf(b, sizeof b, "%X", static_cast<unsigned>(uintptr_t(camera)));
        return std::string(b);
    }();
    std::vector<std::string> lines = ed.LogLines();
    std::vector<std::string> names;
    for (const std::string& l : lines) names.push_back(l.substr(0, l.find('(')));
    const std::vector<std::string> expected = {
        "EdsInitializeSDK",   "EdsGetCameraList",        "EdsGetChildCount",
        "EdsGetChildAtIndex", "EdsRelease",              "EdsSetPropertyEventHandler",
        "EdsSetObjectEventHandler", "EdsSetCameraStateEventHandler", "EdsOpenSession",
        "EdsSetPropertyData", "EdsSetCapacity"};
    ASSERT_EQ(names, expected) << ed.Log();
    EXPECT_EQ(lines[5].substr(0, lines[5].find(')') + 1),
              "EdsSetPropertyEventHandler(" + ref + ", 0x100, fn, null)");
    EXPECT_EQ(lines[8].substr(0, lines[8].find(')') + 1), "EdsOpenSession(" + ref + ")");
    EXPECT_EQ(lines[9].substr(0, lines[9].find(')') + 1),
              "EdsSetPropertyData(" + ref + ", 0xB, 0, 4, 0x2)");
    EXPECT_EQ(lines[10].substr(0, lines[10].find('=') - 1),
              "EdsSetCapacity(" + ref + ", {0x7FFFFFFF, 0x1000, 1})");
}

TEST_F(EdsdkSim, EventsWaitForTheInitialisingThreadToDispatchMessages) {
    EdsCameraRef camera = Open();
    ASSERT_EQ(SetOutputDevice(camera, kEdsEvfOutputDevice_TFT | kEdsEvfOutputDevice_PC), 0u);
    // Another thread pumping its own queue gets nothing.
    std::thread other([] { PumpUntil([] { return false; }, 200); });
    other.join();
    EXPECT_TRUE(g_propertyEvents.empty());

    auto outputDeviceChanged = [] {
        for (const Seen& s : g_propertyEvents)
            if (s.detail == kEdsPropID_Evf_OutputDevice) return &s;
        return static_cast<const Seen*>(nullptr);
    };
    ASSERT_TRUE(PumpUntil([&] { return outputDeviceChanged() != nullptr; }, 3000));
    EXPECT_EQ(outputDeviceChanged()->event, uint32_t(kEdsPropertyEvent_PropertyChanged));
    EXPECT_EQ(outputDeviceChanged()->thread, GetCurrentThreadId());
}

TEST_F(EdsdkSim, LiveViewStartsNotReadyThenGivesDifferingFrames) {
    EdsCameraRef camera = Open();
    EdsStreamRef stream = nullptr;
    EdsEvfImageRef evf = nullptr;
    ASSERT_EQ(SIM_FN(ed, EdsCreateMemoryStream)(0x200000, &stream), 0u);
    ASSERT_EQ(SIM_FN(ed, EdsCreateEvfImageRef)(stream, &evf), 0u);
    EXPECT_EQ(SIM_FN(ed, EdsDownloadEvfImage)(camera, evf), uint32_t(EDS_ERR_OBJECT_NOTREADY))
        << "not routed to the computer yet";
    ASSERT_EQ(SetOutputDevice(camera, kEdsEvfOutputDevice_PC), 0u);
    EXPECT_EQ(SIM_FN(ed, EdsDownloadEvfImage)(camera, evf), uint32_t(EDS_ERR_OBJECT_NOTREADY));
    EXPECT_EQ(SIM_FN(ed, EdsDownloadEvfImage)(camera, evf), uint32_t(EDS_ERR_OBJECT_NOTREADY));
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(SIM_FN(ed, EdsDownloadEvfImage)(camera, evf), 0u);
        EdsVoid* data = nullptr;
        EdsUInt64 length = 0;
        ASSERT_EQ(SIM_FN(ed, EdsGetPointer)(stream, &data), 0u);
        ASSERT_EQ(SIM_FN(ed, EdsGetLength)(stream, &length), 0u);
        frames.emplace_back(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    }
    for (const auto& f : frames) {
        int w = 0, h = 0;
        ASSERT_TRUE(IsJpeg(f.data(), f.size()));
        ASSERT_TRUE(JpegSize(f.data(), f.size(), &w, &h));
        EXPECT_EQ(w, 960);
        EXPECT_EQ(h, 640);
    }
    EXPECT_NE(frames[0], frames[1]);
    SIM_FN(ed, EdsRelease)(evf);
    SIM_FN(ed, EdsRelease)(stream);
}

TEST_F(EdsdkSim, AShotIsAnnouncedAsADirectoryItemForTheComputer) {
    EdsCameraRef camera = Open();
    ASSERT_EQ(SIM_FN(ed, EdsSendCommand)(camera, kEdsCameraCommand_TakePicture, 0), 0u);
    ASSERT_TRUE(PumpUntil([] { return !g_objectEvents.empty(); }, 5000));
    ASSERT_EQ(g_objectEvents.size(), 1u);
    EXPECT_EQ(g_objectEvents[0].event, uint32_t(kEdsObjectEvent_DirItemRequestTransfer));
    EXPECT_EQ(g_objectEvents[0].thread, GetCurrentThreadId());
    EdsDirectoryItemInfo info = {};
    EdsError rc = 0;
    std::vector<uint8_t> bytes =
        Download(reinterpret_cast<EdsDirectoryItemRef>(uintptr_t(g_objectEvents[0].detail)), &info, &rc);
    EXPECT_EQ(rc, 0u);
    EXPECT_STREQ(info.szFileName, "IMG_0001.JPG");
    EXPECT_EQ(info.size, bytes.size());
    int w = 0, h = 0;
    ASSERT_TRUE(IsJpeg(bytes.data(), bytes.size()));
    ASSERT_TRUE(JpegSize(bytes.data(), bytes.size(), &w, &h));
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 400);
}

TEST_F(EdsdkSim, RawRecordingAddsARawFileAfterTheJpeg) {
    ASSERT_EQ(ed.SetValue("Camera", "Raw", "1"), 0);
    EdsCameraRef camera = Open();
    ASSERT_EQ(SIM_FN(ed, EdsSendCommand)(camera, kEdsCameraCommand_TakePicture, 0), 0u);
    ASSERT_TRUE(PumpUntil([] { return g_objectEvents.size() >= 2; }, 5000));
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> files;
    for (const Seen& s : g_objectEvents) {
        EdsDirectoryItemInfo info = {};
        EdsError rc = 0;
        files.push_back(Download(reinterpret_cast<EdsDirectoryItemRef>(uintptr_t(s.detail)), &info, &rc));
        names.push_back(info.szFileName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"IMG_0001.JPG", "IMG_0001.CR2"}));
    EXPECT_TRUE(IsJpeg(files[0].data(), files[0].size()));
    const std::string raw(files[1].begin(), files[1].end());
    EXPECT_EQ(raw.substr(0, 4), std::string("II*\0", 4));
    EXPECT_NE(raw.find("ZRVSIM RAW"), std::string::npos);
    uint8_t r = 0, g = 0, b = 0;
    EXPECT_TRUE(CentreColour(files[1].data(), files[1].size(), &r, &g, &b))
        << "a picture reader can open the raw file";
}

TEST_F(EdsdkSim, PicturesKeptOnTheCardAreNotOfferedForTransfer) {
    EdsCameraRef camera = Open();
    EdsUInt32 saveTo = kEdsSaveTo_Camera;
    ASSERT_EQ(SIM_FN(ed, EdsSetPropertyData)(camera, kEdsPropID_SaveTo, 0, 4, &saveTo), 0u);
    ASSERT_EQ(SIM_FN(ed, EdsSendCommand)(camera, kEdsCameraCommand_TakePicture, 0), 0u);
    ASSERT_TRUE(PumpUntil([] { return !g_objectEvents.empty(); }, 5000));
    EXPECT_EQ(g_objectEvents[0].event, uint32_t(kEdsObjectEvent_DirItemCreated));
}

TEST_F(EdsdkSim, ACutTransferFailsWithTheConfiguredCode) {
    ASSERT_EQ(ed.SetValue("Still", "CutAt", "40"), 0);
    EdsCameraRef camera = Open();
    ASSERT_EQ(SIM_FN(ed, EdsSendCommand)(camera, kEdsCameraCommand_TakePicture, 0), 0u);
    ASSERT_TRUE(PumpUntil([] { return !g_objectEvents.empty(); }, 5000));
    EdsDirectoryItemInfo info = {};
    EdsError rc = 0;
    std::vector<uint8_t> bytes =
        Download(reinterpret_cast<EdsDirectoryItemRef>(uintptr_t(g_objectEvents[0].detail)), &info, &rc);
    EXPECT_EQ(rc, 0x2007u);
    EXPECT_EQ(bytes.size(), info.size * 40 / 100);
}

TEST_F(EdsdkSim, PropertiesReadWriteAndDescribeInEdsdkCodes) {
    EdsCameraRef camera = Open();
    EdsUInt32 tv = 0;
    ASSERT_EQ(SIM_FN(ed, EdsGetPropertyData)(camera, kEdsPropID_Tv, 0, 4, &tv), 0u);
    EXPECT_EQ(tv, 0x70u);
    EdsPropertyDesc desc = {};
    ASSERT_EQ(SIM_FN(ed, EdsGetPropertyDesc)(camera, kEdsPropID_Tv, &desc), 0u);
    EXPECT_GE(desc.numElements, 20);
    EXPECT_LE(desc.numElements, 40);
    EdsInt32 contrast = -2;
    EXPECT_EQ(SIM_FN(ed, EdsSetPropertyData)(camera, kEdsPropID_Contrast, 0, 4, &contrast), 0u);
    EdsUInt32 read = 0;
    ASSERT_EQ(SIM_FN(ed, EdsGetPropertyData)(camera, kEdsPropID_Contrast, 0, 4, &read), 0u);
    EXPECT_EQ(read, 0xFFFFFFFEu);
    EdsUInt32 notOffered = 0x71;
    EXPECT_EQ(SIM_FN(ed, EdsSetPropertyData)(camera, kEdsPropID_Tv, 0, 4, &notOffered),
              uint32_t(EDS_ERR_INVALID_PARAMETER));
    char firmware[50] = {};
    ASSERT_EQ(SIM_FN(ed, EdsGetPropertyData)(camera, kEdsPropID_FirmwareVersion, 0, 50, firmware), 0u);
    EXPECT_STREQ(firmware, "1.1.2");
    EdsDeviceInfo device = {};
    ASSERT_EQ(SIM_FN(ed, EdsGetDeviceInfo)(camera, &device), 0u);
    EXPECT_STREQ(device.szDeviceDescription, "Canon EOS 5D Mark IV");
    EXPECT_EQ(device.deviceSubType, 1u);
}

TEST_F(EdsdkSim, UnpluggingEndsTheSessionAndPluggingBackNeedsANewOne) {
    EdsCameraRef camera = Open();
    ed.Unplug();
    EdsUInt32 tv = 0;
    EXPECT_EQ(SIM_FN(ed, EdsGetPropertyData)(camera, kEdsPropID_Tv, 0, 4, &tv), 0x80u);
    ASSERT_TRUE(PumpUntil([] { return !g_stateEvents.empty(); }, 3000));
    EXPECT_EQ(g_stateEvents[0].event, uint32_t(kEdsStateEvent_Shutdown));
    EdsCameraListRef list = nullptr;
    EdsUInt32 count = 9;
    ASSERT_EQ(SIM_FN(ed, EdsGetCameraList)(&list), 0u);
    ASSERT_EQ(SIM_FN(ed, EdsGetChildCount)(list, &count), 0u);
    EXPECT_EQ(count, 0u);
    SIM_FN(ed, EdsRelease)(list);

    ed.Plug();
    EXPECT_EQ(SIM_FN(ed, EdsGetPropertyData)(camera, kEdsPropID_Tv, 0, 4, &tv), 0x80u)
        << "the old reference stays dead";
    ASSERT_EQ(SIM_FN(ed, EdsGetCameraList)(&list), 0u);
    EdsCameraRef again = nullptr;
    ASSERT_EQ(SIM_FN(ed, EdsGetChildAtIndex)(list, 0, &again), 0u);
    EXPECT_NE(again, camera);
    EXPECT_EQ(SIM_FN(ed, EdsOpenSession)(again), 0u);
    EXPECT_EQ(SIM_FN(ed, EdsGetPropertyData)(again, kEdsPropID_Tv, 0, 4, &tv), 0u);
    SIM_FN(ed, EdsRelease)(list);
}

TEST_F(EdsdkSim, WithoutACameraTheListIsEmpty) {
    ed.Reset("[Camera]\nPresent = 0\n");
    ASSERT_EQ(SIM_FN(ed, EdsInitializeSDK)(), 0u);
    EdsCameraListRef list = nullptr;
    ASSERT_EQ(SIM_FN(ed, EdsGetCameraList)(&list), 0u);
    EdsUInt32 count = 9;
    ASSERT_EQ(SIM_FN(ed, EdsGetChildCount)(list, &count), 0u);
    EXPECT_EQ(count, 0u);
    EdsCameraRef camera = nullptr;
    EXPECT_EQ(SIM_FN(ed, EdsGetChildAtIndex)(list, 0, &camera), uint32_t(EDS_ERR_INVALID_INDEX));
    SIM_FN(ed, EdsRelease)(list);
}

TEST_F(EdsdkSim, EachShotTakesTheNextPictureOfTheScenarioFolder) {
    zrvtest::TempDir dir;
    dir.WriteFile(L"a.bmp", SolidBmp(60, 40, 220, 20, 20));
    dir.WriteFile(L"b.bmp", SolidBmp(60, 40, 20, 20, 220));
    ed.Reset("[LiveView]\nPicture = " + zrvtest::Narrow(dir.Path()) +
             "\n[Still]\nWidth = 120\nHeight = 80\n");
    EdsCameraRef camera = Open();
    for (int shot = 0; shot < 2; ++shot)
        ASSERT_EQ(SIM_FN(ed, EdsSendCommand)(camera, kEdsCameraCommand_TakePicture, 0), 0u);
    ASSERT_TRUE(PumpUntil([] { return g_objectEvents.size() >= 2; }, 5000));
    std::vector<std::array<uint8_t, 3>> colours;
    for (const Seen& s : g_objectEvents) {
        EdsDirectoryItemInfo info = {};
        EdsError rc = 0;
        std::vector<uint8_t> bytes =
            Download(reinterpret_cast<EdsDirectoryItemRef>(uintptr_t(s.detail)), &info, &rc);
        std::array<uint8_t, 3> c{};
        ASSERT_TRUE(CentreColour(bytes.data(), bytes.size(), &c[0], &c[1], &c[2]));
        colours.push_back(c);
    }
    EXPECT_GT(colours[0][0], 180);
    EXPECT_LT(colours[0][2], 60);
    EXPECT_GT(colours[1][2], 180);
    EXPECT_LT(colours[1][0], 60);
}

TEST_F(EdsdkSim, WithoutAnyPictureTheSceneIsADrawnFace) {
    ed.Reset("[LiveView]\nPicture = Z:\\no\\such\\folder\n[Still]\nWidth = 300\nHeight = 200\n");
    EdsCameraRef camera = Open();
    ASSERT_EQ(SIM_FN(ed, EdsSendCommand)(camera, kEdsCameraCommand_TakePicture, 0), 0u);
    ASSERT_TRUE(PumpUntil([] { return !g_objectEvents.empty(); }, 5000));
    EdsDirectoryItemInfo info = {};
    EdsError rc = 0;
    std::vector<uint8_t> bytes =
        Download(reinterpret_cast<EdsDirectoryItemRef>(uintptr_t(g_objectEvents[0].detail)), &info, &rc);
    uint8_t r = 0, g = 0, b = 0;
    ASSERT_TRUE(CentreColour(bytes.data(), bytes.size(), &r, &g, &b));
    EXPECT_GT(r, g) << "skin at the centre of the picture";
    EXPECT_GT(g, b);
}

TEST_F(EdsdkSim, AFaultCanTargetOneProperty) {
    ed.Reset("[Faults]\nEdsSetPropertyData:0x500 = 0x81\n");
    EdsCameraRef camera = Open();  // writes property 0x0B unharmed
    EXPECT_EQ(SetOutputDevice(camera, kEdsEvfOutputDevice_PC), 0x81u);
    std::vector<std::string> writes = ed.CallLines("EdsSetPropertyData");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].substr(writes[1].size() - 6), " fault");
}

TEST_F(EdsdkSim, EventsFollowTheThreadThatInitialisedLast) {
    EdsCameraRef camera = nullptr;
    std::thread first([&] { camera = Open(); });  // initialises, then ends without terminating
    first.join();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(SIM_FN(ed, EdsInitializeSDK)(), 0u);
    ASSERT_EQ(SetOutputDevice(camera, kEdsEvfOutputDevice_PC), 0u);
    ASSERT_TRUE(PumpUntil([] { return g_propertyEvents.size() >= 2; }, 3000));
    for (const Seen& s : g_propertyEvents) EXPECT_EQ(s.thread, GetCurrentThreadId());
}

TEST_F(EdsdkSim, TheDefaultCameraDescribesEveryPropertyWithOfferedValues) {
    EdsCameraRef camera = Open();
    const EdsPropertyID properties[] = {
        kEdsPropID_AEMode,       kEdsPropID_Tv,           kEdsPropID_Av,
        kEdsPropID_WhiteBalance, kEdsPropID_ExposureCompensation,
        kEdsPropID_FlashCompensation, kEdsPropID_ISOSpeed, kEdsPropID_PhotoEffect,
        kEdsPropID_Contrast,     kEdsPropID_ImageQuality, kEdsPropID_Sharpness,
        kEdsPropID_MeteringMode,
    };
    for (EdsPropertyID id : properties) {
        EdsPropertyDesc desc = {};
        ASSERT_EQ(SIM_FN(ed, EdsGetPropertyDesc)(camera, id, &desc), 0u) << std::hex << id;
        EXPECT_GE(desc.numElements, 2) << std::hex << id;
        EdsUInt32 value = 0;
        ASSERT_EQ(SIM_FN(ed, EdsGetPropertyData)(camera, id, 0, 4, &value), 0u);
        EXPECT_NE(std::find(desc.propDesc, desc.propDesc + desc.numElements, EdsInt32(value)),
                  desc.propDesc + desc.numElements)
            << "the current value is one of the offered ones, " << std::hex << id;
    }
}
