#pragma once
// What every export shares: the SDK guard, the frame of a guarded export, and the texts of the
// "A" and "W" exports as wide strings. Nothing throws out of these.

#include <windows.h>

#include <string>

#include "ZrvPelorin.h"
#include "api/ApiTexts.h"
#include "api/TollmarkCaptureApp.h"
#include "base/TextCodes.h"
#include "base/TraceLog.h"
#include "camera/BCamera.h"

namespace api {

// The SDK guard: the selected SDK's library must be loaded before a guarded export does
// anything. The camera object exists by now (InitBCamera ran).
inline bool SdkGuardPasses(const char* exportName) {
    CTollmarkCaptureApp& app = App();
    if (!app.camera || app.camera->IsSdkLoaded()) return true;
    trace::Format(kSdkNotLoadedFormat, exportName);
    return false;
}

// Instance set-up, the camera object, the guard (none when `guardedName` is null) and the
// exception barrier around body(app).
template <typename Body>
ZRVRESULT GuardedExport(const char* guardedName, ZRVRESULT onException, Body body) {
    try {
        CTollmarkCaptureApp& app = App();
        app.EnsureInstanceInitialised();
        app.InitBCamera();
        if (guardedName && !SdkGuardPasses(guardedName)) return ZRV_E_SDK_NOT_LOADED;
        return body(app);
    } catch (...) {
        return onException;
    }
}

inline std::wstring WideText(const char* text) { return textcodes::WideFromSystemCodePage(text); }
inline std::wstring WideText(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// body(the text as a wide string); ZRV_E_UNEXPECTED when the text cannot be copied.
template <typename Char, typename Body>
ZRVRESULT WithWideText(const Char* text, Body body) {
    std::wstring wide;
    try {
        wide = WideText(text);
    } catch (...) {
        return ZRV_E_UNEXPECTED;
    }
    return body(std::move(wide));
}

}  // namespace api
