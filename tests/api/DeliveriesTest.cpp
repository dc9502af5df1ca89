// The deliveries to the host, with the library's code in this process and real callbacks on the
// delivery threads: what the host receives, word by word on its stack, and how long the
// buffers live.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "CaptureDlgIds.h"
#include "SimCamera.h"
#include "api/Deliveries.h"
#include "api/TollmarkCaptureApp.h"

namespace {

using Words = std::vector<uint32_t>;

// What one callback saw: its stack words, the bytes behind the picture (and RAW) pointer, and
// the thread it ran on.
struct Seen {
    Words words;
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> raw;
    DWORD thread = 0;
};

CRITICAL_SECTION g_lock;
std::vector<Seen> g_seen;
HANDLE g_arrived = nullptr;   // set by every callback
HANDLE g_release = nullptr;   // a held callback waits for it
volatile LONG g_holdLength = 0;  // the output callback of a picture this long waits for g_release

void Record(Seen seen) {
    EnterCriticalSection(&g_lock);
    g_seen.push_back(std::move(seen));
    LeaveCriticalSection(&g_lock);
    SetEvent(g_arrived);
}

std::vector<uint8_t> Bytes(uint32_t pointer, uint32_t length) {
    const auto* p = reinterpret_cast<const uint8_t*>(pointer);
    return p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>();
}

#define W12 uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7, \
            uint32_t a8, uint32_t a9, uint32_t a10, uint32_t a11
#define V12 a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11
#define W33 W12, uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3, uint32_t b4, uint32_t b5, uint32_t b6, \
            uint32_t b7, uint32_t b8, uint32_t b9, uint32_t b10, uint32_t b11, uint32_t b12, uint32_t b13,    \
            uint32_t b14, uint32_t b15, uint32_t b16, uint32_t b17, uint32_t b18, uint32_t b19, uint32_t b20
#define V33 V12, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b16, b17, b18, b19, b20
#define W36 W33, uint32_t c0, uint32_t c1, uint32_t c2
#define V36 V33, c0, c1, c2

// The host's callbacks, declared as plain stack words: a layout the library got wrong shows as
// a wrong word (or, for stdcall, as a stack that does not balance).
void __stdcall Captured(W12) {
    Seen s{{V12}, Bytes(a0, a1), {}, GetCurrentThreadId()};
    Record(std::move(s));
}

void __stdcall Output(W33) {
    Seen s{{V33}, {}, {}, GetCurrentThreadId()};
    // Callbacks run on threads of their own in no set order: the one held is picked by its
    // picture, not by which thread comes first.
    if (a1 != 0 && InterlockedCompareExchange(&g_holdLength, 0, static_cast<LONG>(a1)) == static_cast<LONG>(a1)) {
        WaitForSingleObject(g_release, 20000);  // the other delivery runs meanwhile
        s.words.push_back(0xB01D);              // marks the held one
    }
    s.jpeg = Bytes(a0, a1);  // read only now, after the next delivery was made
    Record(std::move(s));
}

void __stdcall AcceptedRecord(W36) {
    Seen s{{V36}, Bytes(a1, a2), Bytes(a3, a4), GetCurrentThreadId()};
    Record(std::move(s));
}

void __stdcall Live(uint32_t a, uint32_t b, uint32_t c) { Record(Seen{{a, b, c}, {}, {}, GetCurrentThreadId()}); }

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class Deliveries : public testing::Test {
protected:
    zrvtest::Watchdog watchdog{120};

    static void SetUpTestSuite() {
        InitializeCriticalSection(&g_lock);
        g_arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    void SetUp() override {
        CreateApp(GetModuleHandleW(nullptr));
        g_seen.clear();
        ResetEvent(g_release);
        g_holdLength = 0;
    }
    void TearDown() override {
        App().ExitInstance();
        DestroyApp();
    }

    // Waits until `n` callbacks in all have run.
    std::vector<Seen> WaitFor(size_t n, DWORD ms = 10000) {
        const DWORD start = GetTickCount();
        for (;;) {
            EnterCriticalSection(&g_lock);
            const size_t have = g_seen.size();
            LeaveCriticalSection(&g_lock);
            if (have >= n || GetTickCount() - start > ms) break;
            WaitForSingleObject(g_arrived, 100);
        }
        EnterCriticalSection(&g_lock);
        std::vector<Seen> seen = g_seen;
        LeaveCriticalSection(&g_lock);
        return seen;
    }

    static OutputResult Sample(const std::vector<uint8_t>& jpeg) {
        OutputResult r;
        r.jpeg = jpeg.data();
        r.length = static_cast<int>(jpeg.size());
        const int32_t eyes[4] = {180, 288, 299, 288};
        std::memcpy(r.eyes, eyes, sizeof eyes);
        for (int i = 0; i < 9; ++i) {
            r.captureTime.fields[i] = i < 6 ? 10 + i : 0;
            r.outputTime.fields[i] = i < 6 ? 20 + i : 0;
        }
        r.captureClock = 4321;
        r.manualAlignment = true;
        const float measures[6] = {7.5f, -0.5f, 3.25f, -1.0f, 0.0f, 10.0f};
        std::memcpy(r.measures, measures, sizeof measures);
        r.backgroundOk = false;
        return r;
    }

    // The 33 words of Sample, as the host must find them.
    static Words SampleWords(const Seen& seen) {
        Words w = {seen.words[0], static_cast<uint32_t>(seen.jpeg.size()), 180, 288, 299, 288};
        for (int i = 0; i < 9; ++i) w.push_back(i < 6 ? 10 + i : 0);
        for (int i = 0; i < 9; ++i) w.push_back(i < 6 ? 20 + i : 0);
        w.push_back(4321);
        w.push_back(1);
        for (float m : {7.5f, -1.0f, 3.25f, -1.0f, 0.0f, 10.0f}) w.push_back(Bits(m));
        w.push_back(0);
        return w;
    }
};

}  // namespace

TEST_F(Deliveries, CapturedStillArrivesWithTimeAndElapsedOnAThreadOfItsOwn) {
    App().callbacks.captured = reinterpret_cast<ZrvCapturedImageProc>(&Captured);
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
    TimeRecord time;
    for (int i = 0; i < 6; ++i) time.fields[i] = 30 + i;
    App().lastLiveQuality[0] = 0.7f;
    const int32_t clock = ProcessClockMs() - 1000;
    DeliverCapturedImage(jpeg.data(), static_cast<int>(jpeg.size()), time, clock);
    const std::vector<uint8_t> sent = jpeg;
    jpeg.assign(jpeg.size(), 0);  // the host's copy is the delivery's own

    const std::vector<Seen> seen = WaitFor(1);
    ASSERT_EQ(1u, seen.size());
    const Words& w = seen[0].words;
    EXPECT_EQ(sent, seen[0].jpeg);
    EXPECT_EQ(7u, w[1]);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(i < 6 ? 30u + i : 0u, w[2 + i]) << i;
    EXPECT_GE(static_cast<int32_t>(w[11]), 1000);
    EXPECT_LT(static_cast<int32_t>(w[11]), 3000);
    EXPECT_NE(GetCurrentThreadId(), seen[0].thread);
    // The next live change after a capture is reported.
    for (float q : App().lastLiveQuality) EXPECT_EQ(0.0f, q);
}

TEST_F(Deliveries, OutputPictureArrivesAsThirtyThreeWords) {
    App().callbacks.output = reinterpret_cast<ZrvOutputImageProc>(&Output);
    const std::vector<uint8_t> jpeg(5000, 0x5A);
    DeliverOutputImage(Sample(jpeg));
    const std::vector<Seen> seen = WaitFor(1);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(SampleWords(seen[0]), seen[0].words);
    EXPECT_EQ(jpeg, seen[0].jpeg);
    EXPECT_NE(reinterpret_cast<uint32_t>(jpeg.data()), seen[0].words[0]);
}

TEST_F(Deliveries, AFirstOutputKeepsItsBufferWhileASecondIsDelivered) {
    App().callbacks.output = reinterpret_cast<ZrvOutputImageProc>(&Output);
    std::vector<uint8_t> first(200000, 0x11), second(150000, 0x22);
    g_holdLength = static_cast<LONG>(first.size());
    DeliverOutputImage(Sample(first));
    first.assign(first.size(), 0xEE);
    DeliverOutputImage(Sample(second));
    // The second arrives while the first still holds its buffer.
    std::vector<Seen> seen = WaitFor(1);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(std::vector<uint8_t>(150000, 0x22), seen[0].jpeg);
    SetEvent(g_release);
    seen = WaitFor(2);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(0xB01Du, seen[1].words.back());
    EXPECT_EQ(std::vector<uint8_t>(200000, 0x11), seen[1].jpeg);
    EXPECT_NE(seen[0].thread, seen[1].thread);
}

TEST_F(Deliveries, AcceptedResultGoesToTheSlotTheLaunchInstalled) {
    // Window with the Accept button, as the capture dialog has it.
    HWND dialog = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND accept = CreateWindowExW(0, L"BUTTON", L"Accept", WS_CHILD, 0, 0, 50, 20, dialog,
                                  reinterpret_cast<HMENU>(IDC_ACCEPT), nullptr, nullptr);
    App().captureDialogWindow = dialog;
    const std::vector<uint8_t> camerafile = {'R', 'A', 'W', 0, 1, 2};
    const std::vector<uint8_t> jpeg(3000, 0x33);

    const struct {
        bool slotC, slotD, raw, keptFile;
        int calls;           // callbacks made
        size_t words;        // 36: the record, 33: the arguments
        bool rawDelivered;
    } cases[] = {
        {false, true, false, true, 1, 36, false},  // 18-argument launch
        {false, true, true, true, 1, 36, true},    // Ex2 with bRaw
        {false, true, true, false, 1, 36, false},  // Ex2 with bRaw, nothing kept (a host picture, CDSDK)
        {true, false, false, true, 1, 33, false},  // 15-argument launch
        {false, false, false, true, 0, 0, false},  // no accepted callback: nothing called
    };
    for (const auto& c : cases) {
        g_seen.clear();
        EnableWindow(accept, TRUE);
        App().callbacks.acceptedImage = c.slotC ? reinterpret_cast<ZrvAcceptedImageProc>(&Output) : nullptr;
        App().callbacks.acceptedResult = c.slotD ? reinterpret_cast<ZrvAcceptedResultProc>(&AcceptedRecord) : nullptr;
        App().rawRequest = c.raw;
        App().rawBuffer = c.keptFile ? camerafile : std::vector<uint8_t>();
        DeliverAcceptedResult(Sample(jpeg));
        App().rawBuffer.clear();  // the dialog closing releases its copy at once
        EXPECT_FALSE(IsWindowEnabled(accept));
        std::vector<Seen> seen = WaitFor(c.calls, c.calls ? 10000 : 500);
        ASSERT_EQ(static_cast<size_t>(c.calls), seen.size()) << c.slotC << c.slotD << c.raw;
        if (!c.calls) continue;
        const Words& w = seen[0].words;
        ASSERT_EQ(c.words, w.size());
        if (c.words == 33) {
            EXPECT_EQ(SampleWords(seen[0]), w);
            continue;
        }
        // The record by value: 144 bytes, field by field.
        EXPECT_EQ(144u, w[0]);
        EXPECT_EQ(jpeg, seen[0].jpeg);
        EXPECT_EQ(3000u, w[2]);
        if (c.rawDelivered) {
            EXPECT_EQ(camerafile, seen[0].raw);
            EXPECT_EQ(6u, w[4]);
        } else {
            EXPECT_EQ(0u, w[3]);
            EXPECT_EQ(0u, w[4]);
        }
        const Words args = SampleWords(seen[0]);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(args[2 + i], w[5 + i]);
        for (int i = 0; i < 18; ++i) EXPECT_EQ(args[6 + i], w[9 + i]) << i;
        for (int i = 0; i < 9; ++i) EXPECT_EQ(args[24 + i], w[27 + i]) << i;
    }
    DestroyWindow(dialog);
}

TEST_F(Deliveries, EmptyPicturesAreNeverDeliveredAndAcceptStaysEnabled) {
    HWND dialog = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND accept = CreateWindowExW(0, L"BUTTON", L"Accept", WS_CHILD, 0, 0, 50, 20, dialog,
                                  reinterpret_cast<HMENU>(IDC_ACCEPT), nullptr, nullptr);
    App().captureDialogWindow = dialog;
    App().callbacks.captured = reinterpret_cast<ZrvCapturedImageProc>(&Captured);
    App().callbacks.output = reinterpret_cast<ZrvOutputImageProc>(&Output);
    App().callbacks.acceptedResult = reinterpret_cast<ZrvAcceptedResultProc>(&AcceptedRecord);
    const std::vector<uint8_t> jpeg(10, 1);
    for (int length : {0, -5}) {
        OutputResult r = Sample(jpeg);
        r.length = length;
        DeliverCapturedImage(jpeg.data(), length, TimeRecord{}, 0);
        DeliverOutputImage(r);
        DeliverAcceptedResult(r);
    }
    EXPECT_TRUE(IsWindowEnabled(accept));
    EXPECT_TRUE(WaitFor(1, 500).empty());
    DestroyWindow(dialog);
}

TEST_F(Deliveries, LiveMeasuresAreReportedAndRemembered) {
    App().callbacks.liveQuality = reinterpret_cast<ZrvLiveQualityProc>(&Live);
    DeliverLiveQuality(0.6f, 0.55f, -1.0f);
    const std::vector<Seen> seen = WaitFor(1);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ((Words{Bits(0.6f), Bits(0.55f), Bits(-1.0f)}), seen[0].words);
    EXPECT_EQ(0.55f, App().lastLiveQuality[1]);
}
