#pragma once
// The process-wide camera lock, held for a scope: the capture dialog takes it to detach, the
// camera's callback threads while they use what the dialog attached. A null lock (not created
// yet) is not taken.

#include <windows.h>

class CameraLockScope {
public:
    explicit CameraLockScope(CRITICAL_SECTION* lock) : lock_(lock) {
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
