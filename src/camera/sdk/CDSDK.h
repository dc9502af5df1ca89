#pragma once
// CDSDK declarations: the calls, structures, callbacks and codes the library uses, written from
// what the library relies on. The simulated CDSDK.dll implements exactly these.
//
// A call succeeds when the low 16 bits of its result are 0. Enumerations are walked with
// Reset, Next until Next fails (cdENUM_NA at the end) and Release. Events and view-finder
// frames arrive on threads of the SDK's own.

#include <stddef.h>
#include <stdint.h>

#include "camera/sdk/EntryPoints.h"

#define CDAPI __stdcall

extern "C" {

typedef uint32_t cdError;  // success when the low 16 bits are 0
typedef uint8_t cdUInt8;
typedef uint16_t cdUInt16;
typedef uint32_t cdUInt32;
typedef int32_t cdInt32;
typedef uint64_t cdUInt64;
typedef uint32_t cdBool;
typedef char cdChar;
typedef uintptr_t cdContext;  // handed back unchanged to callbacks

typedef struct cdSource_* cdHSource;
typedef struct cdEnum_* cdHEnum;
typedef struct cdVolume_* cdHVolume;
typedef struct cdStream_* cdHStream;
typedef cdUInt32 cdHandle;  // event-callback registration

enum : cdError {
    cdOK = 0x0000,
    cdINTERNAL_ERROR = 0x0002,
    cdOPERATION_CANCELLED = 0x0005,
    cdINCOMPATIBLE_VERSION = 0x0006,
    cdNOT_SUPPORTED = 0x0007,
    cdINVALID_PARAMETER = 0x0060,
    cdINVALID_HANDLE = 0x0061,
    cdINVALID_POINTER = 0x0062,
    cdINVALID_LENGTH = 0x0064,
    cdDEVICE_NOT_FOUND = 0x0080,
    cdDEVICE_BUSY = 0x0081,
    cdSTREAM_WRITE_ERROR = 0x00A6,
    cdENUM_NA = 0x00F0,  // the end of an enumeration
    cdINVALID_FN_CALL = 0x00F1,
    cdINCOMPLETE_TRANSFER = 0x2007,
};

// 0xFFFF marks a missing value in every value code.
enum : cdUInt16 { cdNO_VALUE = 0xFFFF };

#pragma pack(push, 1)
// Version record given to CDStartSDK: 40 bytes, Size 40, MajorVersion 7, the rest 0.
struct cdVersionInfo {
    uint16_t Size;
    uint16_t MajorVersion;
    uint16_t MinorVersion;
    uint16_t ReleaseVersion;
    uint8_t Reserved[32];
};
#pragma pack(pop)
static_assert(sizeof(cdVersionInfo) == 40, "cdVersionInfo is 40 bytes");

enum : cdUInt16 { cdSDK_MAJOR_VERSION = 7 };

// A camera the device enumeration lists.
struct cdSourceInfo {
    cdUInt32 Size;        // sizeof(cdSourceInfo)
    cdChar Name[64];      // model name, thread code page
    cdChar PortName[64];
    cdUInt32 PortType;
    cdUInt32 Reserved[4];
};

struct cdVolumeInfo {
    cdChar Name[64];
    cdUInt32 Flags;
    cdUInt32 Reserved;
    cdUInt64 Capacity;   // bytes; 0 for a volume that cannot take pictures
    cdUInt64 FreeSpace;  // bytes
};
static_assert(offsetof(cdVolumeInfo, Capacity) == 72, "cdVolumeInfo layout");

// CDEnumDeviceReset options.
enum : cdUInt32 { cdENUM_DEVICES_WITH_CAMERA = 1 };

// Device properties (CDGetDevicePropertyData).
enum : cdUInt32 {
    cdDEVICE_PROP_MODEL_NAME = 2,        // 64 bytes of text
    cdDEVICE_PROP_FIRMWARE_VERSION = 3,  // 4 bytes
    cdDEVICE_PROP_CAPABILITIES = 8,      // 4 bytes, cdCAPABILITY_* bits
};
enum : cdUInt32 {
    cdCAPABILITY_VIEWFINDER = 0x00000004,
    cdCAPABILITY_REMOTE_RELEASE = 0x40000000,
};

// Event words: a category in bits 16-19; bit 27 marks events for the SDK's own use.
enum : cdUInt32 {
    cdEVENT_CATEGORY_MASK = 0x000F0000,
    cdEVENT_INTERNAL = 0x08000000,
    cdEVENT_CATEGORY_PROPERTY = 0x00010000,
    cdEVENT_CATEGORY_RELEASE = 0x00020000,
    cdEVENT_CATEGORY_SHUTDOWN = 0x00040000,
    cdEVENT_PROPERTY_CHANGED = 0x00010001,  // data: the 32-bit id of what changed
    cdEVENT_CAMERA_LOST = 0x00040001,
};

// Release control.
enum : cdUInt32 {
    cdRELEASE_EVENT_SHUTTER = 1,      // the shutter has been released
    cdRELEASE_EVENT_DATA_READY = 2,   // data: the 32-bit number of items
};
enum : cdUInt32 {
    cdREL_KIND_PICTURE = 1,
    cdREL_KIND_SECOND_PICTURE = 2,
    cdREL_KIND_BOTH = 3,
};
enum : cdUInt32 { cdRELEASE_OPTION_DEFAULT = 1, cdGET_RELEASED_DATA_OPTION = 3 };

// View finder.
enum : cdUInt32 {
    cdVF_OPTION_JPEG = 1,
    cdVF_FORMAT_JPEG = 1,  // an encoded picture
};

// Storage of released data.
enum : cdUInt32 { cdMEDIUM_MEMORY_STREAM = 1 };
struct cdStgMedium {
    cdUInt32 Type;  // cdMEDIUM_MEMORY_STREAM
    cdHStream Stream;
};

struct cdReleaseImageInfo {
    cdUInt32 SequenceId;  // 1-based item of the release
    cdUInt32 Format;      // 1 JPEG
    cdUInt32 DataSize;
    cdChar FileName[64];
};

// Release-camera settings: 2-byte values addressed by id.
enum : cdUInt32 {
    cdREL_SET_BEEP = 0x08000002,
    cdREL_SET_METERING_MODE = 0x08000004,
    cdREL_SET_FOCUS_POINT = 0x08000005,
    cdREL_SET_CONTRAST = 0x08000008,
    cdREL_SET_COLOR_GAIN = 0x08000009,
    cdREL_SET_SHARPNESS = 0x0800000A,
    cdREL_SET_ISO_SPEED = 0x0800000C,
    cdREL_SET_PHOTO_EFFECT = 0x08000B00,
    cdREL_SET_AF_LIGHT = 0x08000C00,
};

struct cdRelCamSettingElem {
    cdUInt32 SettingId;
    cdUInt32 DataSize;  // bytes of one value
    cdUInt32 Access;    // 1 read, 3 read and write
    cdUInt32 Reserved;
};

struct cdImageFormatItem {
    cdUInt16 Quality;
    cdUInt16 Size;
};

struct cdURational {
    cdUInt32 Numerator;
    cdUInt32 Denominator;
};

typedef cdUInt32(CDAPI* cdEventCallbackFunction)(cdUInt32 event, const void* data,
                                                 cdUInt32 dataSize, cdContext context);
typedef cdUInt32(CDAPI* cdViewFinderCallbackFunction)(const void* data, cdUInt32 size,
                                                      cdUInt32 format, cdContext context);
typedef cdUInt32(CDAPI* cdReleaseEventCallbackFunction)(cdUInt32 event, const void* data,
                                                        cdUInt32 dataSize, cdContext context);
typedef cdUInt32(CDAPI* cdProgressCallbackFunction)(cdUInt32 percent, cdUInt32 status,
                                                    cdContext context);

cdError CDAPI CDStartSDK(cdVersionInfo* version, cdUInt32 option);
cdError CDAPI CDFinishSDK(void);

cdError CDAPI CDEnumDeviceReset(cdUInt32 option, cdHEnum* outEnum);
cdError CDAPI CDGetDeviceCount(cdHEnum enumeration, cdUInt32* outCount);
cdError CDAPI CDEnumDeviceNext(cdHEnum enumeration, cdSourceInfo* outSource);
cdError CDAPI CDEnumDeviceRelease(cdHEnum enumeration);

cdError CDAPI CDOpenSource(const cdSourceInfo* source, cdHSource* outSource);
cdError CDAPI CDCloseSource(cdHSource source);
cdError CDAPI CDLockUI(cdHSource source);
cdError CDAPI CDUnlockUI(cdHSource source);
cdError CDAPI CDRegisterEventCallbackFunction(cdHSource source, cdEventCallbackFunction callback,
                                              cdContext context, cdHandle* outCookie);
cdError CDAPI CDUnregisterEventCallbackFunction(cdHSource source, cdHandle cookie);

cdError CDAPI CDEnumVolumeReset(cdHSource source, cdHEnum* outEnum);
cdError CDAPI CDEnumVolumeNext(cdHEnum enumeration, cdHVolume* outVolume);
cdError CDAPI CDGetVolumeInfo(cdHVolume volume, cdVolumeInfo* outInfo);
cdError CDAPI CDEnumVolumeRelease(cdHEnum enumeration);

cdError CDAPI CDEnumDevicePropertyReset(cdHSource source, cdUInt32 option, cdHEnum* outEnum);
// size: in, the buffer's size; out, the bytes written.
cdError CDAPI CDGetDevicePropertyData(cdHSource source, cdUInt32 propertyId, cdUInt32* size,
                                      void* buffer, cdUInt32 option);
cdError CDAPI CDEnumDevicePropertyRelease(cdHEnum enumeration);

cdError CDAPI CDEnterReleaseControl(cdHSource source, cdReleaseEventCallbackFunction callback,
                                    cdContext context);
cdError CDAPI CDExitReleaseControl(cdHSource source);
cdError CDAPI CDSelectReleaseDataKind(cdHSource source, cdUInt32 kind);
// Shoots; outItems receives the number of data items to fetch with CDGetReleasedData.
cdError CDAPI CDRelease(cdHSource source, cdBool synchronous, cdProgressCallbackFunction callback,
                        cdContext context, cdUInt32 option, cdUInt32* outItems);
// Writes the next item of the last release into the medium, replacing what the stream held.
cdError CDAPI CDGetReleasedData(cdHSource source, cdProgressCallbackFunction callback,
                                cdContext context, cdUInt32 option, cdReleaseImageInfo* outInfo,
                                cdStgMedium* destination);

cdError CDAPI CDCreateMemStream(cdUInt32 initialSize, cdUInt32 maximumSize, cdHStream* outStream);
// The data pointer stays valid until the stream is written again or destroyed.
cdError CDAPI CDGetStreamInfo(cdHStream stream, cdUInt32* outSize, void** outData);
cdError CDAPI CDDestroyMemStream(cdHStream stream);

cdError CDAPI CDStartViewfinder(cdHSource source, cdUInt32 option,
                                cdViewFinderCallbackFunction callback, cdContext context);
cdError CDAPI CDTermViewfinder(cdHSource source);

// Zoom: outMaxOptical is the largest optical position, outMaxDigital the largest position with
// digital zoom; positions above outMaxOptical are digital.
cdError CDAPI CDGetMaximumZoomPos(cdHSource source, cdUInt32* outMaxOptical,
                                  cdUInt32* outMaxDigital);
cdError CDAPI CDGetZoomPos(cdHSource source, cdUInt32* outPosition);
cdError CDAPI CDSetZoomPos(cdHSource source, cdUInt32 position);
cdError CDAPI CDGetDZoomMagnification(cdHSource source, cdURational* outMagnification);

// Shooting properties, each with its enumeration of offered values.
cdError CDAPI CDGetShootingMode(cdHSource source, cdUInt16* outValue);
cdError CDAPI CDSetShootingMode(cdHSource source, cdUInt16 value);
cdError CDAPI CDEnumShootingModeReset(cdHSource source, cdHEnum* outEnum);
cdError CDAPI CDEnumShootingModeNext(cdHEnum enumeration, cdUInt16* outValue);
cdError CDAPI CDEnumShootingModeRelease(cdHEnum enumeration);

cdError CDAPI CDGetAvValue(cdHSource source, cdUInt16* outValue);
cdError CDAPI CDSetAvValue(cdHSource source, cdUInt16 value);
cdError CDAPI CDEnumAvValueReset(cdHSource source, cdHEnum* outEnum);
cdError CDAPI CDEnumAvValueNext(cdHEnum enumeration, cdUInt16* outValue);
cdError CDAPI CDEnumAvValueRelease(cdHEnum enumeration);

cdError CDAPI CDGetTvValue(cdHSource source, cdUInt16* outValue);
cdError CDAPI CDSetTvValue(cdHSource source, cdUInt16 value);
cdError CDAPI CDEnumTvValueReset(cdHSource source, cdHEnum* outEnum);
cdError CDAPI CDEnumTvValueNext(cdHEnum enumeration, cdUInt16* outValue);
cdError CDAPI CDEnumTvValueRelease(cdHEnum enumeration);

cdError CDAPI CDGetWBSetting(cdHSource source, cdUInt16* outValue);
cdError CDAPI CDSetWBSetting(cdHSource source, cdUInt16 value);
cdError CDAPI CDEnumWBSettingReset(cdHSource source, cdHEnum* outEnum);
cdError CDAPI CDEnumWBSettingNext(cdHEnum enumeration, cdUInt16* outValue);
cdError CDAPI CDEnumWBSettingRelease(cdHEnum enumeration);

cdError CDAPI CDGetAFDistanceSetting(cdHSource source, cdUInt16* outValue);
cdError CDAPI CDSetAFDistanceSetting(cdHSource source, cdUInt16 value);
cdError CDAPI CDEnumAFDistanceSettingReset(cdHSource source, cdHEnum* outEnum);
cdError CDAPI CDEnumAFDistanceSettingNext(cdHEnum enumeration, cdUInt16* outValue);
cdError CDAPI CDEnumAFDistanceSettingRelease(cdHEnum enumeration);

cdError CDAPI CDGetExposureComp(cdHSource source, cdUInt16* outValue);
cdError CDAPI CDSetExposureComp(cdHSource source, cdUInt16 value);
cdError CDAPI CDEnumExposureCompReset(cdHSource source, cdHEnum* outEnum);
cdError CDAPI CDEnumExposureCompNext(cdHEnum enumeration, cdUInt16* outValue);
cdError CDAPI CDEnumExposureCompRelease(cdHEnum enumeration);

// Flash: a mode and a compensation; 0xFF in CDSetFlashSetting leaves that part unchanged. The
// enumeration offers the modes.
cdError CDAPI CDGetFlashSetting(cdHSource source, cdUInt16* outMode, cdUInt16* outCompensation);
cdError CDAPI CDSetFlashSetting(cdHSource source, cdUInt16 mode, cdUInt16 compensation);
cdError CDAPI CDEnumFlashSettingReset(cdHSource source, cdHEnum* outEnum);
cdError CDAPI CDEnumFlashSettingNext(cdHEnum enumeration, cdUInt16* outMode);
cdError CDAPI CDEnumFlashSettingRelease(cdHEnum enumeration);

// Image format: a compression quality and an image size, offered as pairs.
cdError CDAPI CDGetImageFormatAttribute(cdHSource source, cdUInt16* outQuality,
                                        cdUInt16* outSize);
cdError CDAPI CDSetImageFormatAttribute(cdHSource source, cdUInt16 quality, cdUInt16 size);
cdError CDAPI CDEnumImageFormatAttributeReset(cdHSource source, cdHEnum* outEnum);
cdError CDAPI CDGetImageFormatAttributeCount(cdHEnum enumeration, cdUInt32* outCount);
cdError CDAPI CDEnumImageFormatAttributeNext(cdHEnum enumeration, cdImageFormatItem* outItem);
cdError CDAPI CDEnumImageFormatAttributeRelease(cdHEnum enumeration);

// Release-camera settings: the settings the camera has, their values and offered values.
cdError CDAPI CDEnumRelCamSettingReset(cdHSource source, cdHEnum* outEnum);
cdError CDAPI CDEnumRelCamSettingNext(cdHEnum enumeration, cdRelCamSettingElem* outItem);
cdError CDAPI CDEnumRelCamSettingRelease(cdHEnum enumeration);
cdError CDAPI CDGetRelCamSettingData(cdHSource source, cdUInt32 settingId, cdUInt32 size,
                                     void* outValue);
cdError CDAPI CDSetRelCamSettingData(cdHSource source, cdUInt32 settingId, cdUInt32 size,
                                     const void* value);
// outElementSize receives the byte size of one offered value.
cdError CDAPI CDEnumRelCamSettingDataReset(cdHSource source, cdUInt32 settingId,
                                           cdHEnum* outEnum, cdUInt32* outElementSize);
cdError CDAPI CDEnumRelCamSettingDataNext(cdHEnum enumeration, cdUInt32 size, void* outValue);
cdError CDAPI CDEnumRelCamSettingDataRelease(cdHEnum enumeration);

}  // extern "C"

inline bool CdSucceeded(cdError e) { return (e & 0xFFFFu) == 0; }
