#pragma once
// What the capture dialog needs from the application it belongs to. The application object
// implements it and hands itself to the dialog it builds; the dialog never reaches further into
// the application than this. Everything here is called on the dialog's thread.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/LocalTime.h"
#include "capture/QualityMeasures.h"
#include "settings/SettingsAppLink.h"

class BCamera;
namespace localisation {
class CultureResources;
}
namespace zrv::imaging {
class CFaceEngine;
}

// One output picture or accepted result and what goes with it.
struct OutputResult {
    const uint8_t* jpeg = nullptr;  // copied by the delivery
    int length = 0;
    int32_t eyes[4] = {};           // x1, y1, x2, y2
    TimeRecord captureTime;
    TimeRecord outputTime;
    int32_t captureClock = 0;
    bool manualAlignment = false;
    float measures[capture::kStillMeasures] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};  // the still group
    bool backgroundOk = true;
};

class CaptureAppLink {
public:
    // The culture's strings, messages and templates, and the library's own module (its window
    // classes, cursors and pictures, and the resources a culture library lacks).
    virtual localisation::CultureResources& Resources() = 0;
    virtual HINSTANCE ModuleInstance() const = 0;
    // The in-memory settings, current at every call; the dialog writes the zoom position and
    // the video-to-capture factor into them.
    virtual GenericSettings& Settings() = 0;
    // The camera object; null before it is built.
    virtual BCamera* Camera() = 0;
    // The face engine; null when it could not be made.
    virtual zrv::imaging::CFaceEngine* FaceEngine() = 0;
    // What the host steered: whether Accept is shown, the hide mask, SMT cropping.
    virtual bool AcceptButtonVisible() = 0;
    virtual uint32_t InvisibleControls() = 0;
    virtual bool SmtMode() = 0;
    // Whether the camera settings dialog is open, and its launch, which runs it to its end on
    // the calling thread.
    virtual bool SettingsDialogOpen() = 0;
    virtual void RunSettingsDialog(HWND parent, int width, int height, unsigned fontSize,
                                   bool keepConnected) = 0;
    // The dialog's window was destroyed.
    virtual void CaptureDialogGone() = 0;
    // Forgets the camera file kept for the host.
    virtual void DropRawPicture() = 0;
    // The process-wide camera lock (see CameraLockScope); null before it is created.
    virtual CRITICAL_SECTION* CameraLock() = 0;

    // The deliveries to the host: the captured still (slot A), an output picture (slot B) and
    // the accepted result (slot C or D).
    // The bytes are shared, not copied: the delivery holds them until the host has returned.
    virtual void DeliverCapturedImage(std::shared_ptr<const std::vector<uint8_t>> jpeg, const TimeRecord& captureTime,
                                      int32_t captureClock) = 0;
    virtual void DeliverOutputImage(const OutputResult& result) = 0;
    virtual void DeliverAcceptedResult(const OutputResult& result) = 0;

protected:
    ~CaptureAppLink() = default;
};
