// The simulated PRSDK.dll called directly: PTP events and descriptions, pushed live frames,
// block-by-block transfers, unplugging.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "SimDll.h"
#include "camera/sdk/PRSDK.h"

namespace {

struct EventSeen {
    uint16_t code = 0;
    uint32_t param = 0;
    DWORD thread = 0;
};
// OnEvent and OnFrame run on SDK threads while the test thread reads, so the globals below are
// read and written only with this lock held.
std::mutex g_lock;
std::vector<EventSeen> g_events;
std::vector<std::vector<uint8_t>> g_frames;
DWORD g_frameThread = 0;

// Reads the PTP event container by byte offset: length at 0, type at 4, code at 6, transaction at
// 8, first parameter at 12. memcpy avoids unaligned reads, and parameters after the first are
// dropped.
prResponse PRAPI OnEvent(prHandle, prContext, void* data) {
    const auto* b = static_cast<const uint8_t*>(data);
    EventSeen e;
    memcpy(&e.code, b + 6, 2);
    memcpy(&e.param, b + 12, 4);
    e.thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(g_lock);
    g_events.push_back(e);
    return 0;
}

// Copies the frame, so tests can compare pictures after the callback has returned without
// depending on the SDK's buffer.
prResponse PRAPI OnFrame(prHandle, prContext, prUInt32 size, void* data) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_frames.emplace_back(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    g_frameThread = GetCurrentThreadId();
    return 0;
}

// The record of one PR_RC_GetReleasedData call, which hands its address to OnData as the context.
// It must outlive that call.
struct Transfer {
    std::vector<uint32_t> messages;
    std::vector<uint32_t> percents;
    std::vector<uint8_t> bytes;
    // Blocks count from 1, and 0 lets the transfer run to its end.
    int stopAtBlock = 0;  // answer 5 to this block
};

// Picks the fields out of the progress block by offset: message at 0, percent at 8, length at 16,
// block pointer at 28. The pointer is copied as 4 bytes, so this holds only where pointers are 32
// bits wide.
prResponse PRAPI OnData(prHandle, prObjectHandle, prContext context, prProgress* progress) {
    auto* t = reinterpret_cast<Transfer*>(context);
    const auto* raw = reinterpret_cast<const uint8_t*>(progress);
    uint32_t message, percent, length;
    const uint8_t* block;
    memcpy(&message, raw + 0, 4);
    memcpy(&percent, raw + 8, 4);
    memcpy(&length, raw + 16, 4);
    memcpy(&block, raw + 28, 4);
    t->messages.push_back(message);
    t->percents.push_back(percent);
    if (message == prPROGRESS_MSG_DATA) t->bytes.insert(t->bytes.end(), block, block + length);
    // The current message is already in the list, so the count includes it. With stopAtBlock = 2
    // the first block gives 1 and continues, the second gives 2 and cancels.
    int blocks = static_cast<int>(std::count(t->messages.begin(), t->messages.end(), 2u));
    return t->stopAtBlock && blocks == t->stopAtBlock ? prCB_CANCEL : prCB_CONTINUE;
}

// Little-endian, low byte first: FE FF reads as 0xFFFE. There is no bounds check, so at + 1 must
// lie inside the vector.
uint16_t U16(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }

class PrsdkSim : public ::testing::Test {
protected:
    zrvtest::SimCamera& pr = SimulatedPrsdk();
    prHandle camera = nullptr;

    void SetUp() override {
        std::lock_guard<std::mutex> lock(g_lock);
        g_events.clear();
        g_frames.clear();
    }
    void TearDown() override {
        if (camera) {
            // Results are ignored here, since the view finder may never have been started and the
            // camera may be unplugged.
            SIM_FN(pr, PR_RC_TermViewFinder)(camera);
            SIM_FN(pr, PR_DisconnectCamera)(camera);
            SIM_FN(pr, PR_DestroyCameraObject)(camera);
        }
        // Finishes until the call fails, so no start is left over for the next test, which uses
        // the same loaded DLL.
        while (SIM_FN(pr, PR_FinishSDK)() == 0) {
        }
    }

    // A failed ASSERT_ leaves only this function, not the calling test. DeviceInfo[0] is used only
    // after NumList is known to be 1.
    void Connect(const std::string& scenario = "") {
        pr.Reset(scenario);
        ASSERT_EQ(SIM_FN(pr, PR_StartSDK)(), 0u);
        std::vector<uint8_t> buffer(0x5000);
        auto* list = reinterpret_cast<prDeviceList*>(buffer.data());
        prUInt32 size = 0x5000;
        ASSERT_EQ(SIM_FN(pr, PR_GetDeviceList)(&size, list), 0u);
        ASSERT_EQ(list->NumList, 1u);
        ASSERT_EQ(SIM_FN(pr, PR_CreateCameraObject)(&list->DeviceInfo[0], &camera), 0u);
        // Registered before connecting, so an event sent from that point on is recorded. OnEvent
        // ignores the 0x1234 context.
        ASSERT_EQ(SIM_FN(pr, PR_SetEventCallBack)(camera, 0x1234, &OnEvent), 0u);
        ASSERT_EQ(SIM_FN(pr, PR_ConnectCamera)(camera), 0u);
        ASSERT_EQ(SIM_FN(pr, PR_InitiateReleaseControl)(camera), 0u);
    }

    // Offers 1024 bytes and trims the result to the size the SDK reports, so callers can check the
    // length against the layout.
    std::vector<uint8_t> Describe(prUInt16 code) {
        std::vector<uint8_t> d(1024, 0);
        prUInt32 size = 1024;
        EXPECT_EQ(SIM_FN(pr, PR_GetDevicePropDesc)(camera, code, &size, d.data()), 0u);
        d.resize(size);
        return d;
    }

    // Shoots and returns the object handle the release event announced.
    prObjectHandle Release() {
        EXPECT_EQ(SIM_FN(pr, PR_RC_Release)(camera), 0u);
        // Taken only after the release has returned: OnEvent needs the same lock on another thread
        // to record the event, and holding it across the call would block that.
        std::lock_guard<std::mutex> lock(g_lock);
        // The first match since SetUp wins, so a test that shoots twice would get the first handle
        // again.
        for (const EventSeen& e : g_events)
            if (e.code == prPTP_EVENT_RELEASED_DATA_READY) return e.param;
        ADD_FAILURE() << "no release event before PR_RC_Release returned";
        return 0;
    }
};

}  // namespace

TEST_F(PrsdkSim, DescriptionsFollowThePtpLayoutForEachValueWidth) {
    Connect("[Properties]\nShootingMode = 1 | 0 1 2\nISOSpeed = 0x48 | 0x00 0x48 0x50 0x70\n");
    struct Case {
        prUInt16 code;
        uint16_t type;
        // Offset of the form byte: code 2, type 2, get/set 1, then default and current value, so 5
        // + 2 * 1 = 7 for one-byte values and 5 + 2 * 2 = 9 for two-byte ones.
        size_t formAt;
        std::vector<uint16_t> values;
    };
    const Case cases[] = {
        {prPTP_DEV_PROP_EXPOSURE_MODE, prPTP_TYPE_UINT8, 7, {0, 1, 2}},
        {prPTP_DEV_PROP_ISO, prPTP_TYPE_UINT16, 9, {0x00, 0x48, 0x50, 0x70}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = Describe(c.code);
        const size_t width = c.formAt == 7 ? 1 : 2;
        // The 3 is the form byte and the two-byte count. The ISO case needs 9 + 3 + 2 * 4 = 20
        // bytes; stopping here keeps the reads below in bounds.
        ASSERT_GE(d.size(), c.formAt + 3 + width * c.values.size());
        EXPECT_EQ(U16(d, 0), c.code);
        EXPECT_EQ(U16(d, 2), c.type);
        EXPECT_EQ(d[4], prPTP_GET_SET);
        EXPECT_EQ(d[c.formAt], prPTP_FORM_ENUM);
        ASSERT_EQ(U16(d, c.formAt + 1), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            size_t at = c.formAt + 3 + i * width;
            EXPECT_EQ(width == 1 ? d[at] : U16(d, at), c.values[i]) << std::hex << c.code;
        }
    }
    // Zoom: a range whose maximum follows the minimum.
    std::vector<uint8_t> zoom = Describe(prPTP_DEV_PROP_ZOOM_POS);
    EXPECT_EQ(U16(zoom, 0), prPTP_DEV_PROP_ZOOM_POS);
    EXPECT_EQ(zoom[4], prPTP_GET_SET);
    EXPECT_EQ(zoom[9], prPTP_FORM_RANGE);
    // The bounds are two bytes wide here: minimum at 10, right after the form byte, maximum at 12.
    EXPECT_EQ(U16(zoom, 10), 0);
    EXPECT_EQ(U16(zoom, 12), 9);
}

TEST_F(PrsdkSim, ValuesAreReadAndWrittenAtTheAskedWidth) {
    Connect("[Properties]\nContrast = -2 | -2 -1 0 1 2\n");
    uint16_t wide = 0;
    prUInt32 size = 2;
    ASSERT_EQ(SIM_FN(pr, PR_GetDevicePropValue)(camera, prPTP_DEV_PROP_CONTRAST, &size, &wide), 0u);
    // -2 widened to two bytes keeps its sign; zero extension would give 0x00FE.
    EXPECT_EQ(wide, 0xFFFE);
    uint8_t low = 0xFF;  // "Low", -1, written as one byte
    ASSERT_EQ(SIM_FN(pr, PR_SetDevicePropValue)(camera, prPTP_DEV_PROP_CONTRAST, 1, &low), 0u);
    uint8_t narrow = 0;
    size = 1;
    ASSERT_EQ(SIM_FN(pr, PR_GetDevicePropValue)(camera, prPTP_DEV_PROP_CONTRAST, &size, &narrow), 0u);
    EXPECT_EQ(narrow, 0xFF);
    uint16_t mode = prPTP_CAPTURE_TRANSFER_TO_PC;
    EXPECT_EQ(SIM_FN(pr, PR_SetDevicePropValue)(camera, prPTP_DEV_PROP_CAPTURE_TRANSFER_MODE, 2, &mode), 0u);
    uint32_t firmware = 0;
    size = 4;
    ASSERT_EQ(SIM_FN(pr, PR_GetDevicePropValue)(camera, prPTP_DEV_PROP_FIRMWARE_VERSION, &size, &firmware), 0u);
    EXPECT_EQ(firmware, 0x01000000u);
}

TEST_F(PrsdkSim, AWhiteBalanceWithNoValuesIsDescribedAsAnEmptyEnumeration) {
    Connect("[Properties]\nWhiteBalance = 0 |\n");
    std::vector<uint8_t> d = Describe(prPTP_DEV_PROP_WB_SETTING);
    // A one-byte property has its form at 7 and its count at 8. Nothing after the bar in the
    // scenario means a count of 0.
    EXPECT_EQ(d[7], prPTP_FORM_ENUM);
    EXPECT_EQ(U16(d, 8), 0);
}

TEST_F(PrsdkSim, ReleaseEventArrivesInThePtpBlockOnAnSdkThreadBeforeReleaseReturns) {
    Connect();
    prObjectHandle object = Release();
    std::lock_guard<std::mutex> lock(g_lock);
    ASSERT_FALSE(g_events.empty());
    EXPECT_EQ(g_events.back().code, prPTP_EVENT_RELEASED_DATA_READY);
    EXPECT_NE(object, 0u);
    EXPECT_NE(g_events.back().thread, GetCurrentThreadId());
}

TEST_F(PrsdkSim, TransferCallsBackBlockByBlockThenTheEnd) {
    Connect("[Still]\nWidth = 800\nHeight = 600\nBlockSize = 8192\n");
    prObjectHandle object = Release();
    Transfer t;
    ASSERT_EQ(SIM_FN(pr, PR_RC_GetReleasedData)(camera, object, prPTP_EVENT_RELEASED_DATA_READY,
                                                0x300000, reinterpret_cast<prContext>(&t), &OnData),
              0u);
    ASSERT_GE(t.messages.size(), 3u);
    for (size_t i = 0; i + 1 < t.messages.size(); ++i) EXPECT_EQ(t.messages[i], prPROGRESS_MSG_DATA);
    EXPECT_EQ(t.messages.back(), prPROGRESS_MSG_END);
    EXPECT_TRUE(std::is_sorted(t.percents.begin(), t.percents.end()));
    EXPECT_EQ(t.percents.back(), 100u);
    int w = 0, h = 0;
    ASSERT_TRUE(IsJpeg(t.bytes.data(), t.bytes.size()));
    ASSERT_TRUE(JpegSize(t.bytes.data(), t.bytes.size(), &w, &h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // A picture is transferred once.
    Transfer again;
    EXPECT_EQ(SIM_FN(pr, PR_RC_GetReleasedData)(camera, object, prPTP_EVENT_RELEASED_DATA_READY,
                                                0x300000, reinterpret_cast<prContext>(&again), &OnData),
              uint32_t(prINVALID_OBJECT_HANDLE));
}

TEST_F(PrsdkSim, TransferStopsWhenTheCallbackAnswersFive) {
    Connect("[Still]\nWidth = 800\nHeight = 600\nBlockSize = 8192\n");
    prObjectHandle object = Release();
    Transfer t;
    t.stopAtBlock = 2;
    EXPECT_EQ(SIM_FN(pr, PR_RC_GetReleasedData)(camera, object, prPTP_EVENT_RELEASED_DATA_READY,
                                                0x300000, reinterpret_cast<prContext>(&t), &OnData),
              uint32_t(prTRANSACTION_CANCELLED));
    // A list of exactly two proves that neither a third block nor an end message follows the
    // cancel.
    EXPECT_EQ(t.messages, (std::vector<uint32_t>{prPROGRESS_MSG_DATA, prPROGRESS_MSG_DATA}));
}

TEST_F(PrsdkSim, ACutTransferEndsWithoutTheEndMessage) {
    Connect("[Still]\nWidth = 800\nHeight = 600\nBlockSize = 8192\nCutAt = 50\n");
    prObjectHandle object = Release();
    Transfer t;
    EXPECT_EQ(SIM_FN(pr, PR_RC_GetReleasedData)(camera, object, prPTP_EVENT_RELEASED_DATA_READY,
                                                0x300000, reinterpret_cast<prContext>(&t), &OnData),
              0x2007u);
    EXPECT_EQ(std::count(t.messages.begin(), t.messages.end(), prPROGRESS_MSG_END), 0);
    // Blocks before the cut have already been delivered, so an error result does not mean that
    // nothing was received.
    EXPECT_FALSE(t.bytes.empty());
}

TEST_F(PrsdkSim, ViewFinderPushesDifferingFramesFromItsOwnThreadUntilTerminated) {
    Connect();
    ASSERT_EQ(SIM_FN(pr, PR_RC_StartViewFinder)(camera, 7, &OnFrame), 0u);
    ASSERT_TRUE(PumpUntil([] {
        std::lock_guard<std::mutex> lock(g_lock);
        return g_frames.size() >= 2;
    }, 5000));
    ASSERT_EQ(SIM_FN(pr, PR_RC_TermViewFinder)(camera), 0u);
    std::unique_lock<std::mutex> lock(g_lock);
    size_t frames = g_frames.size();
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(g_frames[0].data(), g_frames[0].size(), &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_NE(g_frames[0], g_frames[1]);
    EXPECT_NE(g_frameThread, GetCurrentThreadId());
    // Released while sleeping: with the lock held, a late OnFrame would wait on it and the count
    // would look unchanged.
    lock.unlock();
    Sleep(300);
    lock.lock();
    EXPECT_EQ(g_frames.size(), frames) << "no frame after the view finder ended";
}

TEST_F(PrsdkSim, UnpluggedCameraFailsItsCallsAndLeavesTheListEmpty) {
    Connect();
    pr.Unplug();
    uint16_t tv = 0;
    prUInt32 size = 2;
    EXPECT_EQ(SIM_FN(pr, PR_GetDevicePropValue)(camera, prPTP_DEV_PROP_TV, &size, &tv), 0x80u);
    EXPECT_EQ(SIM_FN(pr, PR_RC_Release)(camera), 0x80u);
    std::vector<uint8_t> buffer(0x5000);
    auto* list = reinterpret_cast<prDeviceList*>(buffer.data());
    size = 0x5000;
    ASSERT_EQ(SIM_FN(pr, PR_GetDeviceList)(&size, list), 0u);
    EXPECT_EQ(list->NumList, 0u);
    pr.Plug();
    size = 0x5000;
    ASSERT_EQ(SIM_FN(pr, PR_GetDeviceList)(&size, list), 0u);
    EXPECT_EQ(list->NumList, 1u);
}

TEST_F(PrsdkSim, TheDefaultCameraDescribesEveryPropertyWithOfferedValues) {
    Connect();
    const struct {
        prUInt16 code;
        size_t width;
    } properties[] = {
        {prPTP_DEV_PROP_EXPOSURE_MODE, 1}, {prPTP_DEV_PROP_AV, 2},
        {prPTP_DEV_PROP_TV, 2},            {prPTP_DEV_PROP_WB_SETTING, 1},
        {prPTP_DEV_PROP_AF_DISTANCE, 1},   {prPTP_DEV_PROP_AF_LIGHT, 2},
        {prPTP_DEV_PROP_EXPOSURE_COMP, 1}, {prPTP_DEV_PROP_FLASH_COMP, 1},
        {prPTP_DEV_PROP_STROBE_SETTING, 1}, {prPTP_DEV_PROP_ISO, 2},
        {prPTP_DEV_PROP_PHOTO_EFFECT, 2},  {prPTP_DEV_PROP_FOCUS_POINT_SETTING, 2},
        {prPTP_DEV_PROP_COLOR_GAIN, 1},    {prPTP_DEV_PROP_CONTRAST, 1},
        {prPTP_DEV_PROP_BEEP, 1},          {prPTP_DEV_PROP_IMAGE_SIZE, 1},
        {prPTP_DEV_PROP_COMP_QUALITY, 1},  {prPTP_DEV_PROP_SHARPNESS, 1},
        {prPTP_DEV_PROP_ML_WEI_MODE, 1},
    };
    for (const auto& p : properties) {
        std::vector<uint8_t> d = Describe(p.code);
        const size_t form = prPTP_DESC_FORM_OFFSET(static_cast<prUInt32>(p.width));
        // Makes sure the form byte and both count bytes exist: a form offset of 7 needs at least
        // 10 bytes.
        ASSERT_GT(d.size(), form + 2) << std::hex << p.code;
        EXPECT_EQ(U16(d, 0), p.code);
        EXPECT_EQ(d[form], prPTP_FORM_ENUM) << std::hex << p.code;
        EXPECT_GE(U16(d, form + 1), 2) << std::hex << p.code;
        std::vector<uint8_t> value(4, 0);
        prUInt32 size = static_cast<prUInt32>(p.width);
        EXPECT_EQ(SIM_FN(pr, PR_GetDevicePropValue)(camera, p.code, &size, value.data()), 0u);
    }
}
