#pragma once
// What the library has delivered so far, kept for the results pane, the Save command and the
// automated run. The callbacks fill it on the library's threads; the window reads it.

#include <memory>
#include <mutex>
#include <vector>

#include "Pictures.h"

namespace demo {

struct StillResult {
    std::vector<std::uint8_t> jpeg;
    int captureTime[9] = {};
    int elapsedMs = 0;
    Thumbnail picture;  // empty when the JPEG could not be read
};

struct AcceptedResult {
    std::vector<std::uint8_t> jpeg;
    std::vector<std::uint8_t> raw;  // the camera's own file, when asked for and kept
    int eyes[4] = {};
    int captureTime[9] = {};
    int outputTime[9] = {};
    int captureClock = 0;
    bool manualAlignment = false;
    float quality[6] = {-1, -1, -1, -1, -1, -1};
    bool backgroundOk = false;
    Thumbnail picture;
};

struct LiveQuality {
    float faceness = -1;
    float centered = -1;
    float resolution = -1;
    int reports = 0;  // since the last launch
};

// The six measures of a result, in the record's order.
constexpr const wchar_t* kQualityNames[6] = {L"Faceness", L"Exposure", L"Contrast",
                                             L"Texture", L"Centered", L"Resolution"};

class ResultStore {
public:
    void SetStill(std::shared_ptr<const StillResult> still) {
        std::lock_guard<std::mutex> hold(lock_);
        still_ = std::move(still);
    }
    void SetAccepted(std::shared_ptr<const AcceptedResult> accepted) {
        std::lock_guard<std::mutex> hold(lock_);
        accepted_ = std::move(accepted);
    }
    void SetLive(float faceness, float centered, float resolution) {
        std::lock_guard<std::mutex> hold(lock_);
        live_.faceness = faceness;
        live_.centered = centered;
        live_.resolution = resolution;
        ++live_.reports;
    }
    void ResetLive() {
        std::lock_guard<std::mutex> hold(lock_);
        live_ = LiveQuality();
    }
    std::shared_ptr<const StillResult> Still() {
        std::lock_guard<std::mutex> hold(lock_);
        return still_;
    }
    std::shared_ptr<const AcceptedResult> Accepted() {
        std::lock_guard<std::mutex> hold(lock_);
        return accepted_;
    }
    LiveQuality Live() {
        std::lock_guard<std::mutex> hold(lock_);
        return live_;
    }

private:
    std::mutex lock_;
    std::shared_ptr<const StillResult> still_;
    std::shared_ptr<const AcceptedResult> accepted_;
    LiveQuality live_;
};

}  // namespace demo
