#include "api/Deliveries.h"

#include <windows.h>

#include "api/TollmarkCaptureApp.h"

namespace {

struct LiveQualityDelivery {
    ZrvLiveQualityProc callback;
    float values[3];
};

// A thread of its own per delivery, ending when the host's function returns.
DWORD WINAPI LiveQualityThread(LPVOID parameter) {
    auto* delivery = static_cast<LiveQualityDelivery*>(parameter);
    delivery->callback(delivery->values[0], delivery->values[1], delivery->values[2]);
    delete delivery;
    return 0;
}

}  // namespace

void DeliverLiveQuality(float faceness, float centered, float resolution) {
    CTollmarkCaptureApp& app = App();
    app.lastLiveQuality[0] = faceness;
    app.lastLiveQuality[1] = centered;
    app.lastLiveQuality[2] = resolution;
    ZrvLiveQualityProc callback = app.callbacks.liveQuality;
    if (!callback) return;
    auto* delivery = new LiveQualityDelivery{callback, {faceness, centered, resolution}};
    HANDLE thread = CreateThread(nullptr, 0, LiveQualityThread, delivery, 0, nullptr);
    if (thread) CloseHandle(thread);
    else delete delivery;  // not delivered; nothing is reported
}
