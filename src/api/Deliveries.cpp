#include "api/Deliveries.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "api/TollmarkCaptureApp.h"
#include "base/TraceLog.h"

namespace {

constexpr int kAcceptButtonId = 2008;

// One delivery: what it hands over, owned until the host's function has returned.
class Delivery {
public:
    virtual ~Delivery() = default;
    virtual void Call() = 0;
};

// The library module, referenced once more for the life of one delivery thread.
HMODULE ReferenceThisLibrary() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&ReferenceThisLibrary), &module))
        return nullptr;
    return module;
}

struct ThreadStart {
    std::unique_ptr<Delivery> delivery;
    HMODULE module;
};

// The delivery thread: calls the host, frees the copies, and only then lets go of the library
// (FreeLibraryAndExitThread never returns into code that may have been unloaded).
DWORD WINAPI DeliveryThread(LPVOID parameter) {
    HMODULE module;
    {
        std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
        module = start->module;
        try {
            start->delivery->Call();
        } catch (...) {
            // Nothing of the host's may travel further; the delivery is over.
        }
    }
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

// Starts the delivery's thread; a thread that cannot be made is not reported and the result is
// then not delivered.
void Start(std::unique_ptr<Delivery> delivery) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(delivery), ReferenceThisLibrary()});
    HANDLE thread = CreateThread(nullptr, 0, DeliveryThread, start.get(), 0, nullptr);
    if (!thread) {
        if (start->module) FreeLibrary(start->module);
        return;
    }
    start.release();
    CloseHandle(thread);
}

float Measure(float value) { return value >= 0.0f ? value : -1.0f; }
int Flag(bool value) { return value ? 1 : 0; }

class CapturedDelivery : public Delivery {
public:
    CapturedDelivery(ZrvCapturedImageProc callback, std::shared_ptr<const std::vector<uint8_t>> jpeg,
                     const TimeRecord& time, int elapsed)
        : callback_(callback), jpeg_(std::move(jpeg)), time_(time), elapsed_(elapsed) {}
    void Call() override {
        if (!callback_) return;
        const int32_t* t = time_.fields;
        callback_(jpeg_->data(), static_cast<int>(jpeg_->size()), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7],
                  t[8], elapsed_);
    }

private:
    ZrvCapturedImageProc callback_;
    std::shared_ptr<const std::vector<uint8_t>> jpeg_;
    TimeRecord time_;
    int elapsed_;
};

// The 33 values of an output picture or of an accepted picture given as arguments.
class OutputArgumentsDelivery : public Delivery {
public:
    OutputArgumentsDelivery(ZrvOutputImageProc callback, const OutputResult& result)
        : callback_(callback), jpeg_(result.jpeg, result.jpeg + result.length), result_(result) {
        result_.jpeg = nullptr;
        for (float& m : result_.measures) m = Measure(m);
    }
    void Call() override {
        if (!callback_) return;
        const OutputResult& r = result_;
        const int32_t* c = r.captureTime.fields;
        const int32_t* o = r.outputTime.fields;
        const float* q = r.measures;
        callback_(jpeg_.data(), static_cast<int>(jpeg_.size()), r.eyes[0], r.eyes[1], r.eyes[2], r.eyes[3], c[0],
                  c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
                  r.captureClock, Flag(r.manualAlignment), q[0], q[1], q[2], q[3], q[4], q[5],
                  Flag(r.backgroundOk));
    }

private:
    ZrvOutputImageProc callback_;
    std::vector<uint8_t> jpeg_;
    OutputResult result_;
};

class AcceptedRecordDelivery : public Delivery {
public:
    AcceptedRecordDelivery(ZrvAcceptedResultProc callback, const OutputResult& result, const std::vector<uint8_t>* raw)
        : callback_(callback), jpeg_(result.jpeg, result.jpeg + result.length) {
        if (raw) raw_ = *raw;
        record_.dwSize = sizeof(ZRV_ACCEPTED_RESULT);
        record_.x1 = result.eyes[0];
        record_.y1 = result.eyes[1];
        record_.x2 = result.eyes[2];
        record_.y2 = result.eyes[3];
        for (int i = 0; i < 9; ++i) {
            record_.captureTime[i] = result.captureTime.fields[i];
            record_.outputTime[i] = result.outputTime.fields[i];
        }
        record_.dwCaptureClock = result.captureClock;
        record_.bManualAlignment = Flag(result.manualAlignment);
        for (int i = 0; i < capture::kStillMeasures; ++i) record_.fQuality[i] = Measure(result.measures[i]);
        record_.bBackgroundOk = Flag(result.backgroundOk);
    }
    void Call() override {
        if (!callback_) return;
        // The buffers are set only now: the vectors stay where they are from here to the end.
        record_.pJpeg = jpeg_.data();
        record_.cbJpeg = static_cast<int>(jpeg_.size());
        record_.pRaw = raw_.empty() ? nullptr : raw_.data();
        record_.cbRaw = static_cast<int>(raw_.size());
        callback_(record_);
    }

private:
    ZrvAcceptedResultProc callback_;
    std::vector<uint8_t> jpeg_;
    std::vector<uint8_t> raw_;
    ZRV_ACCEPTED_RESULT record_{};
};

class LiveQualityDelivery : public Delivery {
public:
    LiveQualityDelivery(ZrvLiveQualityProc callback, float a, float b, float c) : callback_(callback), v_{a, b, c} {}
    void Call() override {
        if (callback_) callback_(v_[0], v_[1], v_[2]);
    }

private:
    ZrvLiveQualityProc callback_;
    float v_[3];
};

}  // namespace

void DeliverCapturedImage(const uint8_t* jpeg, int length, const TimeRecord& captureTime, int32_t captureClock) {
    if (length <= 0 || !jpeg) return;
    DeliverCapturedImage(std::make_shared<const std::vector<uint8_t>>(jpeg, jpeg + length), captureTime, captureClock);
}

void DeliverCapturedImage(std::shared_ptr<const std::vector<uint8_t>> jpeg, const TimeRecord& captureTime,
                          int32_t captureClock) {
    trace::Scope scope("DeliverCapturedImage");
    if (!jpeg || jpeg->empty()) return;
    CTollmarkCaptureApp& app = App();
    const int elapsed = ProcessClockMs() - captureClock;
    Start(std::make_unique<CapturedDelivery>(app.callbacks.captured, std::move(jpeg), captureTime, elapsed));
    app.lastLiveQuality[0] = app.lastLiveQuality[1] = app.lastLiveQuality[2] = 0.0f;
}

void DeliverOutputImage(const OutputResult& result) {
    trace::Scope scope("DeliverOutputImage");
    if (result.length <= 0 || !result.jpeg) return;
    Start(std::make_unique<OutputArgumentsDelivery>(App().callbacks.output, result));
}

void DeliverAcceptedResult(const OutputResult& result) {
    trace::Scope scope("DeliverAcceptedResult");
    if (result.length <= 0 || !result.jpeg) return;
    CTollmarkCaptureApp& app = App();
    const CallbackSlots slots = app.callbacks;
    std::unique_ptr<Delivery> delivery;
    if (slots.acceptedResult || app.rawRequest || !slots.acceptedImage) {
        // The record, for slot D (when slot D is empty it is made and not used).
        const bool withRaw = app.rawRequest && !app.rawBuffer.empty();
        delivery = std::make_unique<AcceptedRecordDelivery>(slots.acceptedResult, result,
                                                             withRaw ? &app.rawBuffer : nullptr);
    } else {
        delivery = std::make_unique<OutputArgumentsDelivery>(slots.acceptedImage, result);
    }
    if (app.captureDialogWindow)
        if (HWND accept = GetDlgItem(app.captureDialogWindow, kAcceptButtonId)) EnableWindow(accept, FALSE);
    Start(std::move(delivery));
}

void DeliverLiveQuality(float faceness, float centered, float resolution) {
    CTollmarkCaptureApp& app = App();
    app.lastLiveQuality[0] = faceness;
    app.lastLiveQuality[1] = centered;
    app.lastLiveQuality[2] = resolution;
    if (!app.callbacks.liveQuality) return;
    Start(std::make_unique<LiveQualityDelivery>(app.callbacks.liveQuality, faceness, centered, resolution));
}
