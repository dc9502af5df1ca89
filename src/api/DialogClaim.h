#pragma once
// The one capture dialog and the one settings dialog of the process. A launch claims its dialog
// where it checks for an open one and holds the claim until its dialog has ended, so two
// launches at once never both open one; the camera object is built by a launch, and released,
// under the same lock, so neither happens twice or under a dialog that is being opened or is
// open.

#include <mutex>

#include "api/TollmarkCaptureApp.h"

namespace api {

// Recursive: a release waits for the camera worker handling the messages other threads send
// to this thread's windows, and a host's window procedure may call an export from there.
inline std::recursive_mutex& DialogLock() {
    static std::recursive_mutex lock;
    return lock;
}

// The camera object a dialog about to open needs, built under the dialog lock.
inline void EnsureCameraForDialog() {
    if (!App().camera) App().CreateCamera();
}

class CaptureDialogClaim {
public:
    // Claims the dialog, unless a launch holds it already, and builds the camera object if
    // there is none.
    CaptureDialogClaim() {
        std::lock_guard<std::recursive_mutex> hold(DialogLock());
        if (Claimed() || App().captureDialog) return;
        EnsureCameraForDialog();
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

    // Runs body() unless a capture or settings dialog is claimed or open; false when it did not
    // run.
    template <typename Body>
    static bool UnlessDialogOpen(Body body);

private:
    static bool& Claimed() {
        static bool claimed = false;
        return claimed;
    }
    bool held_ = false;
};

// The one settings dialog, claimed the same way: two launches at once open one, and its camera
// object is neither built twice nor released while it opens or runs.
class SettingsDialogClaim {
public:
    SettingsDialogClaim() {
        std::lock_guard<std::recursive_mutex> hold(DialogLock());
        if (Claimed() || App().settingsDialog) return;
        EnsureCameraForDialog();
        Claimed() = true;
        held_ = true;
    }
    ~SettingsDialogClaim() {
        if (!held_) return;
        std::lock_guard<std::recursive_mutex> hold(DialogLock());
        Claimed() = false;
    }
    SettingsDialogClaim(const SettingsDialogClaim&) = delete;
    SettingsDialogClaim& operator=(const SettingsDialogClaim&) = delete;

    bool Held() const { return held_; }

private:
    friend class CaptureDialogClaim;
    static bool& Claimed() {
        static bool claimed = false;
        return claimed;
    }
    bool held_ = false;
};

template <typename Body>
bool CaptureDialogClaim::UnlessDialogOpen(Body body) {
    std::lock_guard<std::recursive_mutex> hold(DialogLock());
    if (Claimed() || SettingsDialogClaim::Claimed() || App().captureDialog || App().settingsDialog) return false;
    body();
    return true;
}

}  // namespace api
