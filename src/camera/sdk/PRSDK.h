#pragma once
// PRSDK declarations: the calls, structures, callbacks and codes the library uses, written from
// what the library relies on. The simulated PRSDK.dll implements exactly these.
//
// Every call returns 0 on success and an error code otherwise. Device properties are addressed
// by their PTP device property codes; descriptions follow the PTP device property dataset.
// Events and view-finder frames arrive on threads of the SDK's own.

#include <stddef.h>
#include <stdint.h>

#include "camera/sdk/EntryPoints.h"

#define PRAPI __stdcall

extern "C" {

typedef uint32_t prResponse;  // 0 is success
typedef uint8_t prUInt8;
typedef uint16_t prUInt16;
typedef uint32_t prUInt32;
typedef int32_t prInt32;
typedef wchar_t prWChar;
typedef uintptr_t prContext;          // handed back unchanged to callbacks
typedef struct prCamera_* prHandle;   // camera object
typedef prUInt32 prObjectHandle;      // picture object on the camera

enum : prResponse {
    prOK = 0x0000,
    prINTERNAL_ERROR = 0x0002,
    prNOT_SUPPORTED = 0x0007,
    prINVALID_PARAMETER = 0x0060,
    prINVALID_HANDLE = 0x0061,
    prINVALID_POINTER = 0x0062,
    prINSUFFICIENT_BUFFER = 0x0064,
    prDEVICE_NOT_FOUND = 0x0080,
    prDEVICE_BUSY = 0x0081,
    prINVALID_FN_CALL = 0x00F1,
    prSESSION_NOT_OPEN = 0x2003,
    prINCOMPLETE_TRANSFER = 0x2007,
    prINVALID_OBJECT_HANDLE = 0x2009,
    prDEVICE_PROP_NOT_SUPPORTED = 0x200A,
    prINVALID_DEVICE_PROP_VALUE = 0x201C,
    prTRANSACTION_CANCELLED = 0x201F,
    prOPERATION_REFUSED = 0xA005,
};

// Device property codes.
enum : prUInt16 {
    prPTP_DEV_PROP_COMP_QUALITY = 0xD006,
    prPTP_DEV_PROP_IMAGE_SIZE = 0xD008,
    prPTP_DEV_PROP_STROBE_SETTING = 0xD00A,  // flash mode
    prPTP_DEV_PROP_BEEP = 0xD00B,
    prPTP_DEV_PROP_EXPOSURE_MODE = 0xD00C,
    prPTP_DEV_PROP_ML_WEI_MODE = 0xD010,     // metering mode
    prPTP_DEV_PROP_AF_DISTANCE = 0xD011,
    prPTP_DEV_PROP_FOCUS_POINT_SETTING = 0xD012,
    prPTP_DEV_PROP_WB_SETTING = 0xD013,
    prPTP_DEV_PROP_CONTRAST = 0xD017,        // signed
    prPTP_DEV_PROP_COLOR_GAIN = 0xD018,      // signed
    prPTP_DEV_PROP_SHARPNESS = 0xD019,       // signed
    prPTP_DEV_PROP_ISO = 0xD01C,
    prPTP_DEV_PROP_AV = 0xD01D,
    prPTP_DEV_PROP_TV = 0xD01E,
    prPTP_DEV_PROP_EXPOSURE_COMP = 0xD01F,
    prPTP_DEV_PROP_FLASH_COMP = 0xD020,
    prPTP_DEV_PROP_CAPTURE_TRANSFER_MODE = 0xD029,  // 2 bytes; 3 sends pictures to the computer
    prPTP_DEV_PROP_ZOOM_POS = 0xD02A,               // 2 bytes, range form
    prPTP_DEV_PROP_FIRMWARE_VERSION = 0xD031,       // 4 bytes
    prPTP_DEV_PROP_PHOTO_EFFECT = 0xD040,
    prPTP_DEV_PROP_AF_LIGHT = 0xD041,
};

enum : prUInt16 {
    prPTP_CAPTURE_TRANSFER_TO_PC = 3,
};

// PTP data types of a description.
enum : prUInt16 {
    prPTP_TYPE_INT8 = 0x0001,
    prPTP_TYPE_UINT8 = 0x0002,
    prPTP_TYPE_INT16 = 0x0003,
    prPTP_TYPE_UINT16 = 0x0004,
    prPTP_TYPE_INT32 = 0x0005,
    prPTP_TYPE_UINT32 = 0x0006,
    prPTP_TYPE_STRING = 0xFFFF,
};

enum : prUInt8 {
    prPTP_FORM_NONE = 0,
    prPTP_FORM_RANGE = 1,
    prPTP_FORM_ENUM = 2,
    prPTP_GET_ONLY = 0,
    prPTP_GET_SET = 1,
};

// A device property description as PR_GetDevicePropDesc writes it, for a value of w bytes:
//   0  code (2)   2 data type (2)   4 get/set (1)   5 factory default (w)   5+w current (w)
//   5+2w form flag (1), then
//     enumeration: number of values (2), the values (w each), in the camera's order;
//     range: minimum (w), maximum (w), step (w).
constexpr prUInt32 prPTP_DESC_FORM_OFFSET(prUInt32 w) { return 5 + 2 * w; }

// PTP events: the event block handed to the event callback.
enum : prUInt16 {
    prPTP_EVENT_CONTAINER = 4,
    prPTP_EVENT_RELEASED_DATA_READY = 0xC008,  // parameter 1: the new picture object
    prPTP_EVENT_PROPERTY_CHANGED = 0xC009,     // parameter 1: device property code
    prPTP_EVENT_SHUTDOWN = 0xC00C,             // the camera is going away
};

#pragma pack(push, 1)
struct prPtpEventBlock {
    prUInt32 ContainerLength;
    prUInt16 ContainerType;  // prPTP_EVENT_CONTAINER
    prUInt16 EventCode;
    prUInt32 TransactionId;
    prUInt32 Parameter[3];
};
#pragma pack(pop)
static_assert(offsetof(prPtpEventBlock, EventCode) == 6, "event code at byte 6");
static_assert(offsetof(prPtpEventBlock, Parameter) == 12, "first parameter at byte 12");

struct prDeviceInfo {
    prWChar ModelName[64];
    prWChar InternalName[256];
    prUInt32 ModelId;
    prUInt32 PortType;
    prUInt32 Reserved[4];
};

// PR_GetDeviceList fills NumList entries; the caller gives the buffer size in bytes and gets
// back the size needed.
struct prDeviceList {
    prUInt32 NumList;
    prDeviceInfo DeviceInfo[1];
};

// Progress of a released-data transfer, one record per call of the transfer callback.
enum : prUInt32 {
    prPROGRESS_MSG_DATA = 2,  // a block: Length bytes at Data
    prPROGRESS_MSG_END = 4,   // the last block has been handed over
};

struct prProgress {
    prUInt32 Message;   // prPROGRESS_MSG_*
    prUInt32 Status;    // 0
    prUInt32 Percent;   // 0 to 100, after this block
    prUInt32 Offset;    // position of this block in the picture file
    prUInt32 Length;    // bytes in this block
    prUInt32 Total;     // size of the picture file
    prUInt32 Reserved;
    const prUInt8* Data;
};
static_assert(offsetof(prProgress, Percent) == 8 && offsetof(prProgress, Length) == 16 &&
                  offsetof(prProgress, Data) == 28,
              "prProgress layout");

// Transfer callback results.
enum : prResponse {
    prCB_CONTINUE = 0,
    prCB_CANCEL = 5,
};

typedef prResponse(PRAPI* prSetEventCB)(prHandle camera, prContext context, void* eventData);
typedef prResponse(PRAPI* prViewFinderCB)(prHandle camera, prContext context, prUInt32 size,
                                          void* data);
typedef prResponse(PRAPI* prGetFileDataCB)(prHandle camera, prObjectHandle object,
                                           prContext context, prProgress* progress);

prResponse PRAPI PR_StartSDK(void);
prResponse PRAPI PR_FinishSDK(void);

prResponse PRAPI PR_GetDeviceList(prUInt32* bufferSize, prDeviceList* deviceList);
prResponse PRAPI PR_CreateCameraObject(const prDeviceInfo* deviceInfo, prHandle* camera);
prResponse PRAPI PR_DestroyCameraObject(prHandle camera);
prResponse PRAPI PR_ConnectCamera(prHandle camera);
prResponse PRAPI PR_DisconnectCamera(prHandle camera);
prResponse PRAPI PR_SetEventCallBack(prHandle camera, prContext context, prSetEventCB callback);
prResponse PRAPI PR_ClearEventCallBack(prHandle camera);

// size: in, the buffer's size; out, the bytes written.
prResponse PRAPI PR_GetDevicePropValue(prHandle camera, prUInt16 propertyCode, prUInt32* size,
                                       void* value);
prResponse PRAPI PR_SetDevicePropValue(prHandle camera, prUInt16 propertyCode, prUInt32 size,
                                       const void* value);
prResponse PRAPI PR_GetDevicePropDesc(prHandle camera, prUInt16 propertyCode, prUInt32* size,
                                      void* description);

prResponse PRAPI PR_InitiateReleaseControl(prHandle camera);
prResponse PRAPI PR_TerminateReleaseControl(prHandle camera);
prResponse PRAPI PR_RC_StartViewFinder(prHandle camera, prContext context,
                                       prViewFinderCB callback);
prResponse PRAPI PR_RC_TermViewFinder(prHandle camera);
// Shoots; the new picture is announced by prPTP_EVENT_RELEASED_DATA_READY before this returns.
prResponse PRAPI PR_RC_Release(prHandle camera);
// Calls the callback for every block and for the end before it returns; a callback result of
// prCB_CANCEL stops the transfer and the call fails.
prResponse PRAPI PR_RC_GetReleasedData(prHandle camera, prObjectHandle object,
                                       prUInt16 eventCode, prUInt32 blockSize, prContext context,
                                       prGetFileDataCB callback);

}  // extern "C"
