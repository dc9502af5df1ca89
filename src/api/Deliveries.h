#pragma once
// Results handed to the host: each delivery copies what it hands over and calls the host's
// function on a thread of its own, so the library never waits for the host. The copies belong
// to the delivery and are freed only after the host's function returned; each delivery thread
// also holds a reference on this library until then, so a host that unloads the library while
// a callback runs does not pull the code away under it.

#include <cstdint>
#include <vector>

#include "base/LocalTime.h"
#include "capture/CaptureAppLink.h"

// The captured still (slot A). Nothing when length <= 0. Resets the last reported live
// triple to zeros, so the next live change after a capture is reported.
void DeliverCapturedImage(const uint8_t* jpeg, int length, const TimeRecord& captureTime,
                          int32_t captureClock);
// The same, holding on to the bytes (until the host has returned) instead of copying them.
void DeliverCapturedImage(std::shared_ptr<const std::vector<uint8_t>> jpeg, const TimeRecord& captureTime,
                          int32_t captureClock);

// An output picture (slot B) as 33 arguments. Nothing when length <= 0.
void DeliverOutputImage(const OutputResult& result);

// The accepted result: slot D as the 144-byte record (with the kept camera file when RAW is
// requested), else slot C as 33 arguments. Disables the capture dialog's Accept button.
// Nothing at all when length <= 0 (Accept then stays enabled).
void DeliverAcceptedResult(const OutputResult& result);

// The live quality measures moved far enough to be reported: stores them as the last reported
// triple and calls the host's live-quality callback (when one is set) on a new thread.
void DeliverLiveQuality(float faceness, float centered, float resolution);
