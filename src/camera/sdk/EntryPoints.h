/*
 * Turns three lists of SDK function names into data the preprocessor can replay, and counts each
 * list at compile time. A caller passes the name of its own one-argument macro, which is applied
 * to every name in turn, so one list can produce declarations, lookups or strings that stay in
 * step. The lists hold names only; signatures come from elsewhere, such as the prototypes in
 * PRSDK.h and EDSDK.h, which both include this header. The counts then pass through assertions, so
 * a list whose length changes stops the build until its expected number is changed too.
 */
#pragma once
// The entry points the library binds in each camera SDK, in binding order. One list per SDK,
// shared by the binding, the simulated SDKs and the tests that check both export tables.
//   #define X(name) ...
//   ZRV_PRSDK_ENTRY_POINTS(X)

#define ZRV_PRSDK_ENTRY_POINTS(X)                                                              \
    X(PR_StartSDK) X(PR_FinishSDK) X(PR_RC_StartViewFinder) X(PR_GetDevicePropValue)           \
    X(PR_GetDevicePropDesc) X(PR_SetDevicePropValue) X(PR_CreateCameraObject)                  \
    X(PR_SetEventCallBack) X(PR_ConnectCamera) X(PR_DestroyCameraObject)                       \
    X(PR_ClearEventCallBack) X(PR_DisconnectCamera) X(PR_RC_TermViewFinder) X(PR_GetDeviceList) \
    X(PR_TerminateReleaseControl) X(PR_InitiateReleaseControl) X(PR_RC_Release)                \
    X(PR_RC_GetReleasedData)

// Each name needs a prototype of the same spelling in EDSDK.h if a user of the list derives the
// function type from it. Nothing separates the X(...) items, so the macro passed in must supply
// any comma or semicolon itself.
#define ZRV_EDSDK_ENTRY_POINTS(X)                                                              \
    X(EdsInitializeSDK) X(EdsTerminateSDK) X(EdsGetPropertySize) X(EdsGetPropertyData)         \
    X(EdsSetPropertyData) X(EdsGetPropertyDesc) X(EdsGetCameraList) X(EdsGetDeviceInfo)        \
    X(EdsOpenSession) X(EdsCloseSession) X(EdsSendCommand) X(EdsSendStatusCommand)             \
    X(EdsSetCapacity) X(EdsGetChildCount) X(EdsGetChildAtIndex) X(EdsRelease)                  \
    X(EdsSetObjectEventHandler) X(EdsSetPropertyEventHandler) X(EdsSetCameraStateEventHandler) \
    X(EdsDownload) X(EdsDownloadComplete) X(EdsGetDirectoryItemInfo) X(EdsCreateFileStream)    \
    X(EdsCreateMemoryStream) X(EdsCreateEvfImageRef) X(EdsDownloadEvfImage) X(EdsGetPointer)   \
    X(EdsGetLength)

// The position of a name says nothing about when to call it: CDEnumDeviceRelease stands before
// CDEnumDeviceReset. Every line but the last must end in a backslash, and a // comment inside the
// list would swallow the names after it, because lines are joined before comments are removed.
#define ZRV_CDSDK_ENTRY_POINTS(X)                                                              \
    X(CDStartSDK) X(CDFinishSDK) X(CDOpenSource) X(CDRegisterEventCallbackFunction)            \
    X(CDEnumVolumeReset) X(CDEnumVolumeNext) X(CDGetVolumeInfo) X(CDEnumVolumeRelease)         \
    X(CDEnumDevicePropertyRelease) X(CDEnterReleaseControl) X(CDSelectReleaseDataKind)         \
    X(CDUnlockUI) X(CDEnumDevicePropertyReset) X(CDGetDevicePropertyData)                      \
    X(CDUnregisterEventCallbackFunction) X(CDExitReleaseControl) X(CDStartViewfinder)          \
    X(CDTermViewfinder) X(CDLockUI) X(CDRelease) X(CDCreateMemStream) X(CDGetReleasedData)     \
    X(CDGetStreamInfo) X(CDDestroyMemStream) X(CDEnumDeviceRelease) X(CDEnumDeviceReset)       \
    X(CDGetDeviceCount) X(CDEnumDeviceNext) X(CDGetMaximumZoomPos) X(CDGetZoomPos)             \
    X(CDGetDZoomMagnification) X(CDSetZoomPos) X(CDEnumRelCamSettingReset) X(CDGetShootingMode) \
    X(CDSetShootingMode) X(CDGetAvValue) X(CDSetAvValue) X(CDGetTvValue) X(CDSetTvValue)       \
    X(CDGetWBSetting) X(CDSetWBSetting) X(CDGetAFDistanceSetting) X(CDSetAFDistanceSetting)    \
    X(CDGetExposureComp) X(CDSetExposureComp) X(CDEnumShootingModeNext)                        \
    X(CDEnumShootingModeReset) X(CDEnumShootingModeRelease) X(CDEnumAvValueRelease)            \
    X(CDEnumAvValueReset) X(CDEnumAvValueNext) X(CDEnumTvValueReset) X(CDEnumTvValueNext)      \
    X(CDEnumTvValueRelease) X(CDEnumWBSettingReset) X(CDEnumWBSettingNext)                     \
    X(CDEnumWBSettingRelease) X(CDEnumAFDistanceSettingReset) X(CDEnumAFDistanceSettingNext)   \
    X(CDEnumAFDistanceSettingRelease) X(CDEnumRelCamSettingNext) X(CDEnumRelCamSettingRelease) \
    X(CDGetRelCamSettingData) X(CDEnumRelCamSettingDataReset) X(CDEnumRelCamSettingDataNext)   \
    X(CDEnumRelCamSettingDataRelease) X(CDSetRelCamSettingData) X(CDEnumExposureCompReset)     \
    X(CDEnumExposureCompNext) X(CDEnumExposureCompRelease) X(CDGetFlashSetting)                \
    X(CDSetFlashSetting) X(CDEnumFlashSettingReset) X(CDEnumFlashSettingNext)                  \
    X(CDEnumFlashSettingRelease) X(CDGetImageFormatAttribute)                                  \
    X(CDEnumImageFormatAttributeReset) X(CDEnumImageFormatAttributeNext)                       \
    X(CDEnumImageFormatAttributeRelease) X(CDSetImageFormatAttribute)                          \
    X(CDGetImageFormatAttributeCount) X(CDCloseSource)

// Ignores the name and leaves +1, so a list of three names after the leading 0 becomes 0 +1 +1 +1,
// which is 3.
#define ZRV_COUNT_ENTRY(name) +1
// The list is expanded here, so the helper macro can be undefined afterwards without affecting the
// counts.
constexpr int kPrSdkEntryPointCount = 0 ZRV_PRSDK_ENTRY_POINTS(ZRV_COUNT_ENTRY);
constexpr int kEdSdkEntryPointCount = 0 ZRV_EDSDK_ENTRY_POINTS(ZRV_COUNT_ENTRY);
constexpr int kCdSdkEntryPointCount = 0 ZRV_CDSDK_ENTRY_POINTS(ZRV_COUNT_ENTRY);
#undef ZRV_COUNT_ENTRY
// Checks length only: swapping one name for another, or reordering names, still gives 18 and
// passes.
static_assert(kPrSdkEntryPointCount == 18, "PRSDK binds 18 entry points");
static_assert(kEdSdkEntryPointCount == 28, "EDSDK binds 28 entry points");
static_assert(kCdSdkEntryPointCount == 82, "CDSDK binds 82 entry points");
