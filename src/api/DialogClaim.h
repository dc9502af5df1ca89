#pragma once
// The one capture dialog of the process. A launch claims it where it checks for an open dialog
// and holds the claim until its dialog has ended, so two launches at once never both open one;
// the camera object is built by a launch, and released, under the same lock, so neither
// happens under a dialog that is being opened or is open.

#include <mutex>

#include "api/TollmarkCaptureApp.h"

namespace api {

// Recursive: a release waits for the camera worker handling the messages other threads send
// to this thread's windows, and a host's window procedure may call an export from there.
inline std::recursive_mutex& DialogLock() {
    static std::recursive_mutex lock;
    return lock;
}

class CaptureDialogClaim {
public:
    // Claims the dialog, unless a launch holds it already.
    CaptureDialogClaim() {
        std::lock_guard<std::recursive_mutex> hold(DialogLock());
        if (Claimed() || App().captureDialog) return;
        Claimed() = true;
        held_ = true;
    }
    ~CaptureDialogClaim() {
        if (!held_) return;
        std::lock_guard<std::recursive_mutex> hold(DialogLock());
        Claimed() = false;
    }
    CaptureDialogClaim(const CaptureDialogClaim&) = delete;
    CaptureDialogClaim& operator=(const CaptureDialogClaim&) = delete;

    bool Held() const { return held_; }

    // Runs body() unless a capture dialog is claimed or a settings dialog is open; false when
    // it did not run.
    template <typename Body>
    static bool UnlessDialogOpen(Body body) {
        std::lock_guard<std::recursive_mutex> hold(DialogLock());
        if (Claimed() || App().captureDialog || App().settingsDialog) return false;
        body();
        return true;
    }

private:
    static bool& Claimed() {
        static bool claimed = false;
        return claimed;
    }
    bool held_ = false;
};

}  // namespace api
