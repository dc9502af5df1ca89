#pragma once
// EDSDK declarations: the calls, structures, callbacks and codes the library uses, written from
// what the library relies on. The simulated EDSDK.dll implements exactly these.
//
// Every call returns 0 on success and an error code otherwise. Events are delivered through the
// message queue of the thread that called EdsInitializeSDK: that thread must dispatch messages.

#include <stddef.h>
#include <stdint.h>

#include "camera/sdk/EntryPoints.h"

#define EDSAPI __stdcall
#define EDSCALLBACK __stdcall

extern "C" {

typedef uint32_t EdsError;  // 0 is success
typedef uint32_t EdsUInt32;
typedef int32_t EdsInt32;
typedef uint64_t EdsUInt64;
typedef int32_t EdsBool;
typedef char EdsChar;
typedef void EdsVoid;

// References are opaque; every reference handed out is released with EdsRelease.
typedef struct EdsObject_* EdsBaseRef;
typedef EdsBaseRef EdsCameraListRef;
typedef EdsBaseRef EdsCameraRef;
typedef EdsBaseRef EdsDirectoryItemRef;
typedef EdsBaseRef EdsStreamRef;
typedef EdsBaseRef EdsEvfImageRef;

typedef EdsUInt32 EdsPropertyID;
typedef EdsUInt32 EdsPropertyEvent;
typedef EdsUInt32 EdsObjectEvent;
typedef EdsUInt32 EdsStateEvent;
typedef EdsUInt32 EdsCameraCommand;
typedef EdsUInt32 EdsDataType;
typedef EdsUInt32 EdsFileCreateDisposition;
typedef EdsUInt32 EdsAccess;

// Results the library acts on, and the others the simulated camera answers with.
enum : EdsError {
    EDS_ERR_OK = 0x00,
    EDS_ERR_INTERNAL_ERROR = 0x02,
    EDS_ERR_NOT_SUPPORTED = 0x07,
    EDS_ERR_PROPERTIES_UNAVAILABLE = 0x50,
    EDS_ERR_INVALID_PARAMETER = 0x60,
    EDS_ERR_INVALID_HANDLE = 0x61,
    EDS_ERR_INVALID_POINTER = 0x62,
    EDS_ERR_INVALID_INDEX = 0x63,
    EDS_ERR_INVALID_LENGTH = 0x64,
    EDS_ERR_DEVICE_NOT_FOUND = 0x80,
    EDS_ERR_DEVICE_BUSY = 0x81,
    EDS_ERR_STREAM_IO_ERROR = 0xA0,
    EDS_ERR_STREAM_NOT_OPEN = 0xA1,
    EDS_ERR_STREAM_WRITE_ERROR = 0xA6,
    EDS_ERR_COMM_DISCONNECTED = 0xC1,
    EDS_ERR_INVALID_FN_CALL = 0xF1,
    EDS_ERR_SESSION_NOT_OPEN = 0x2003,
    EDS_ERR_INCOMPLETE_TRANSFER = 0x2007,
    EDS_ERR_OBJECT_NOTREADY = 0xA102,
};

// Property ids.
enum : EdsPropertyID {
    kEdsPropID_FirmwareVersion = 0x0007,  // text
    kEdsPropID_SaveTo = 0x000B,           // kEdsSaveTo_*
    kEdsPropID_ImageQuality = 0x0100,
    kEdsPropID_WhiteBalance = 0x0106,
    kEdsPropID_Contrast = 0x0109,      // signed
    kEdsPropID_Sharpness = 0x010C,     // signed
    kEdsPropID_PhotoEffect = 0x010F,
    kEdsPropID_AEMode = 0x0400,        // shooting mode
    kEdsPropID_ISOSpeed = 0x0402,
    kEdsPropID_MeteringMode = 0x0403,
    kEdsPropID_Av = 0x0405,
    kEdsPropID_Tv = 0x0406,
    kEdsPropID_ExposureCompensation = 0x0407,
    kEdsPropID_FlashCompensation = 0x0408,
    kEdsPropID_Evf_OutputDevice = 0x0500,  // kEdsEvfOutputDevice_* bits
    kEdsPropID_Evf_Mode = 0x0501,          // 0 off, 1 on
    kEdsPropID_Evf_AFMode = 0x050E,
};

enum : EdsUInt32 {
    kEdsEvfOutputDevice_TFT = 0x1,
    kEdsEvfOutputDevice_PC = 0x2,
};

enum : EdsUInt32 {
    kEdsSaveTo_Camera = 1,
    kEdsSaveTo_Host = 2,
    kEdsSaveTo_Both = 3,
};

enum : EdsPropertyEvent {
    kEdsPropertyEvent_All = 0x100,
    kEdsPropertyEvent_PropertyChanged = 0x101,      // property id, parameter
    kEdsPropertyEvent_PropertyDescChanged = 0x102,  // property id, parameter
};

enum : EdsObjectEvent {
    kEdsObjectEvent_All = 0x200,
    kEdsObjectEvent_DirItemCreated = 0x204,          // picture stored on the camera's card
    kEdsObjectEvent_DirItemRequestTransfer = 0x208,  // picture waiting for the computer
};

enum : EdsStateEvent {
    kEdsStateEvent_All = 0x300,
    kEdsStateEvent_Shutdown = 0x301,  // the camera is gone
};

enum : EdsCameraCommand {
    kEdsCameraCommand_TakePicture = 0x000,
    kEdsCameraCommand_DoEvfAf = 0x102,  // parameter kEdsCameraCommand_EvfAf_*
};

enum : EdsUInt32 {
    kEdsCameraCommand_EvfAf_OFF = 0,
    kEdsCameraCommand_EvfAf_ON = 1,
};

// Status commands (EdsSendStatusCommand).
enum : EdsUInt32 {
    kEdsCameraStatusCommand_UILock = 0,
    kEdsCameraStatusCommand_UIUnLock = 1,
};

enum : EdsDataType {
    kEdsDataType_Unknown = 0,
    kEdsDataType_String = 2,
    kEdsDataType_Int32 = 8,
    kEdsDataType_UInt32 = 9,
};

enum : EdsFileCreateDisposition {
    kEdsFileCreateDisposition_CreateNew = 0,
    kEdsFileCreateDisposition_CreateAlways = 1,
    kEdsFileCreateDisposition_OpenExisting = 2,
    kEdsFileCreateDisposition_OpenAlways = 3,
    kEdsFileCreateDisposition_TruncateExisting = 4,
};

enum : EdsAccess {
    kEdsAccess_Read = 0,
    kEdsAccess_Write = 1,
    kEdsAccess_ReadWrite = 2,
};

// Property description forms.
enum : EdsInt32 {
    kEdsPropertyForm_None = 0,
    kEdsPropertyForm_Enumeration = 1,
};

enum : EdsInt32 {
    kEdsAccess_PropertyRead = 0,
    kEdsAccess_PropertyReadWrite = 1,
};

struct EdsDeviceInfo {
    EdsChar szPortName[256];
    EdsChar szDeviceDescription[256];  // model name
    EdsUInt32 deviceSubType;           // 0 for older cameras
    EdsUInt32 reserved;
};

struct EdsDirectoryItemInfo {
    EdsUInt64 size;
    EdsBool isFolder;
    EdsUInt32 format;  // kEdsImageFormat_*
    EdsChar szFileName[256];
};

enum : EdsUInt32 {
    kEdsImageFormat_Jpeg = 1,
    kEdsImageFormat_Raw = 2,
};

// Values the camera offers for a property, in the camera's order.
struct EdsPropertyDesc {
    EdsInt32 form;    // kEdsPropertyForm_*
    EdsInt32 access;  // kEdsAccess_Property*
    EdsInt32 numElements;
    EdsInt32 propDesc[128];
};

// Free space the computer reports for pictures saved to it (passed by value).
struct EdsCapacity {
    EdsInt32 numberOfFreeClusters;
    EdsInt32 bytesPerSector;
    EdsBool reset;
};

static_assert(sizeof(EdsDeviceInfo) == 520, "EdsDeviceInfo layout");
static_assert(offsetof(EdsDirectoryItemInfo, szFileName) == 16, "EdsDirectoryItemInfo layout");
static_assert(sizeof(EdsPropertyDesc) == 12 + 128 * 4, "EdsPropertyDesc layout");
static_assert(sizeof(EdsCapacity) == 12, "EdsCapacity layout");

typedef EdsError(EDSCALLBACK* EdsPropertyEventHandler)(EdsPropertyEvent event,
                                                       EdsPropertyID property,
                                                       EdsUInt32 parameter, EdsVoid* context);
// The handler owns the reference it is given and releases it.
typedef EdsError(EDSCALLBACK* EdsObjectEventHandler)(EdsObjectEvent event, EdsBaseRef object,
                                                     EdsVoid* context);
typedef EdsError(EDSCALLBACK* EdsStateEventHandler)(EdsStateEvent event, EdsUInt32 parameter,
                                                    EdsVoid* context);

EdsError EDSAPI EdsInitializeSDK(void);
EdsError EDSAPI EdsTerminateSDK(void);

EdsError EDSAPI EdsGetPropertySize(EdsBaseRef ref, EdsPropertyID property, EdsInt32 parameter,
                                   EdsDataType* outDataType, EdsUInt32* outSize);
EdsError EDSAPI EdsGetPropertyData(EdsBaseRef ref, EdsPropertyID property, EdsInt32 parameter,
                                   EdsUInt32 size, EdsVoid* outData);
EdsError EDSAPI EdsSetPropertyData(EdsBaseRef ref, EdsPropertyID property, EdsInt32 parameter,
                                   EdsUInt32 size, const EdsVoid* data);
EdsError EDSAPI EdsGetPropertyDesc(EdsBaseRef ref, EdsPropertyID property,
                                   EdsPropertyDesc* outDesc);

EdsError EDSAPI EdsGetCameraList(EdsCameraListRef* outList);
EdsError EDSAPI EdsGetDeviceInfo(EdsCameraRef camera, EdsDeviceInfo* outInfo);
EdsError EDSAPI EdsOpenSession(EdsCameraRef camera);
EdsError EDSAPI EdsCloseSession(EdsCameraRef camera);
EdsError EDSAPI EdsSendCommand(EdsCameraRef camera, EdsCameraCommand command, EdsInt32 parameter);
EdsError EDSAPI EdsSendStatusCommand(EdsCameraRef camera, EdsUInt32 command, EdsInt32 parameter);
EdsError EDSAPI EdsSetCapacity(EdsCameraRef camera, EdsCapacity capacity);

EdsError EDSAPI EdsGetChildCount(EdsBaseRef ref, EdsUInt32* outCount);
EdsError EDSAPI EdsGetChildAtIndex(EdsBaseRef ref, EdsInt32 index, EdsBaseRef* outRef);
EdsError EDSAPI EdsRelease(EdsBaseRef ref);

EdsError EDSAPI EdsSetObjectEventHandler(EdsCameraRef camera, EdsObjectEvent event,
                                         EdsObjectEventHandler handler, EdsVoid* context);
EdsError EDSAPI EdsSetPropertyEventHandler(EdsCameraRef camera, EdsPropertyEvent event,
                                           EdsPropertyEventHandler handler, EdsVoid* context);
EdsError EDSAPI EdsSetCameraStateEventHandler(EdsCameraRef camera, EdsStateEvent event,
                                              EdsStateEventHandler handler, EdsVoid* context);

EdsError EDSAPI EdsDownload(EdsDirectoryItemRef item, EdsUInt64 size, EdsStreamRef stream);
EdsError EDSAPI EdsDownloadComplete(EdsDirectoryItemRef item);
EdsError EDSAPI EdsGetDirectoryItemInfo(EdsDirectoryItemRef item,
                                        EdsDirectoryItemInfo* outInfo);

EdsError EDSAPI EdsCreateFileStream(const EdsChar* fileName,
                                    EdsFileCreateDisposition disposition, EdsAccess access,
                                    EdsStreamRef* outStream);
EdsError EDSAPI EdsCreateMemoryStream(EdsUInt64 bufferSize, EdsStreamRef* outStream);
// The pointer stays valid until the stream is written again or released.
EdsError EDSAPI EdsGetPointer(EdsStreamRef stream, EdsVoid** outPointer);
EdsError EDSAPI EdsGetLength(EdsStreamRef stream, EdsUInt64* outLength);

EdsError EDSAPI EdsCreateEvfImageRef(EdsStreamRef stream, EdsEvfImageRef* outEvfImage);
// Writes the current live-view picture (JPEG) into the stream of the live-view image.
EdsError EDSAPI EdsDownloadEvfImage(EdsCameraRef camera, EdsEvfImageRef evfImage);

}  // extern "C"
