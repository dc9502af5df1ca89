#pragma once
// The process-wide camera lock, held for a scope: the capture dialog takes it to detach, the
// camera's callback threads while they use what the dialog attached.

#include <windows.h>

#include "api/TollmarkCaptureApp.h"

class CameraLockScope {
public:
    CameraLockScope() : lock_(App().CameraLock()) {
        if (lock_) EnterCriticalSection(lock_);
    }
    ~CameraLockScope() {
        if (lock_) LeaveCriticalSection(lock_);
    }
    CameraLockScope(const CameraLockScope&) = delete;
    CameraLockScope& operator=(const CameraLockScope&) = delete;

private:
    CRITICAL_SECTION* lock_;
};
