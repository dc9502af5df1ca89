// The simulated PRSDK.dll: PRSDK's calls over the virtual camera.
//
// Events are delivered on the SDK's event thread, view-finder frames on a frame thread; a
// released-data transfer calls its callback on the calling thread, block by block, before
// PR_RC_GetReleasedData returns.

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "camera/sdk/PRSDK.h"
#include "core/CallLog.h"
#include "core/Unload.h"
#include "core/SimExport.h"
#include "core/SimThreads.h"
#include "core/VirtualCamera.h"

using namespace zrvsim;

namespace {

const PropertyDef kProperties[] = {
    {"ShootingMode", prPTP_DEV_PROP_EXPOSURE_MODE, 1, false, prPTP_TYPE_UINT8},
    {"TvValue", prPTP_DEV_PROP_TV, 2, false, prPTP_TYPE_UINT16},
    {"AvValue", prPTP_DEV_PROP_AV, 2, false, prPTP_TYPE_UINT16},
    {"WhiteBalance", prPTP_DEV_PROP_WB_SETTING, 1, false, prPTP_TYPE_UINT8},
    {"AutoFocusDistance", prPTP_DEV_PROP_AF_DISTANCE, 1, false, prPTP_TYPE_UINT8},
    {"AutoFocusLight", prPTP_DEV_PROP_AF_LIGHT, 2, false, prPTP_TYPE_UINT16},
    {"ExposureCompensation", prPTP_DEV_PROP_EXPOSURE_COMP, 1, false, prPTP_TYPE_UINT8},
    {"FlashCompensation", prPTP_DEV_PROP_FLASH_COMP, 1, false, prPTP_TYPE_UINT8},
    {"FlashMode", prPTP_DEV_PROP_STROBE_SETTING, 1, false, prPTP_TYPE_UINT8},
    {"ISOSpeed", prPTP_DEV_PROP_ISO, 2, false, prPTP_TYPE_UINT16},
    {"PhotoEffect", prPTP_DEV_PROP_PHOTO_EFFECT, 2, false, prPTP_TYPE_UINT16},
    {"FocusPoint", prPTP_DEV_PROP_FOCUS_POINT_SETTING, 2, false, prPTP_TYPE_UINT16},
    {"ColorGain", prPTP_DEV_PROP_COLOR_GAIN, 1, true, prPTP_TYPE_INT8},
    {"Contrast", prPTP_DEV_PROP_CONTRAST, 1, true, prPTP_TYPE_INT8},
    {"Beep", prPTP_DEV_PROP_BEEP, 1, false, prPTP_TYPE_UINT8},
    {"ImageSize", prPTP_DEV_PROP_IMAGE_SIZE, 1, false, prPTP_TYPE_UINT8},
    {"CompressionQuality", prPTP_DEV_PROP_COMP_QUALITY, 1, false, prPTP_TYPE_UINT8},
    {"Sharpness", prPTP_DEV_PROP_SHARPNESS, 1, true, prPTP_TYPE_INT8},
    {"MeteringMode", prPTP_DEV_PROP_ML_WEI_MODE, 1, false, prPTP_TYPE_UINT8},
    {"CaptureTransferMode", prPTP_DEV_PROP_CAPTURE_TRANSFER_MODE, 2, false, prPTP_TYPE_UINT16},
};

// The default camera: a PowerShot with the usual lists.
const char kDefaultCamera[] = R"(
[Camera]
Model = Canon PowerShot G9
FirmwareCode = 0x01000000
ZoomMax = 9
[LiveView]
Width = 320
Height = 240
Rate = 15
[Still]
Width = 2592
Height = 1944
RawScale = 1
[Properties]
ShootingMode = 1 | 0x00 0x01 0x02 0x03 0x04 0x82 0x83 0x84 0x8A 0x9B 0x9C
TvValue = 0x60 | 0x10 0x18 0x20 0x28 0x30 0x38 0x40 0x48 0x50 0x53 0x55 0x58 0x5B 0x5D 0x60 0x63 0x65 0x68 0x6B 0x6D 0x70 0x73 0x75 0x78 0x7B 0x7D 0x80 0x83 0x85 0x88 0x90
AvValue = 0x20 | 0x20 0x23 0x25 0x28 0x2B 0x2D 0x30 0x33 0x35 0x38 0x3B 0x3D 0x40
WhiteBalance = 0 | 0 1 2 3 4 7 5 6
AutoFocusDistance = 1 | 1 3 4 7
AutoFocusLight = 1 | 0 1
ExposureCompensation = 0x18 | 0x00 0x03 0x05 0x08 0x0B 0x0D 0x10 0x13 0x15 0x18 0x1B 0x1D 0x20 0x23 0x25 0x28 0x2B 0x2D 0x30
FlashCompensation = 0x18 | 0x00 0x03 0x05 0x08 0x0B 0x0D 0x10 0x13 0x15 0x18 0x1B 0x1D 0x20 0x23 0x25 0x28 0x2B 0x2D 0x30
FlashMode = 0 | 0 1 2 3 4 5 6
ISOSpeed = 0 | 0x00 0x40 0x48 0x50 0x58 0x60 0x68
PhotoEffect = 0 | 0 1 2 3 4 5
FocusPoint = 0x3001 | 0x1001 0x3001 0x3002 0x3003 0x3004
ColorGain = 0 | -2 -1 0 1 2
Contrast = 0 | -2 -1 0 1 2
Beep = 1 | 0 1
ImageSize = 0 | 0 1 3 2
CompressionQuality = 3 | 2 3 5
Sharpness = 0 | -2 -1 0 1 2
MeteringMode = 3 | 3 5 1
CaptureTransferMode = 0
)";

struct CameraObject {
    uint32_t generation = 0;
    bool connected = false;
    bool releaseControl = false;
    prSetEventCB eventCallback = nullptr;
    prContext eventContext = 0;
};

struct Picture {
    std::vector<uint8_t> data;
    std::string fileName;
};

class Prsdk : public SdkHooks {
public:
    std::recursive_mutex& Lock() { return VirtualCamera::Get().Lock(); }
    VirtualCamera& Camera() { return VirtualCamera::Get(); }
    static prHandle Handle(uint32_t id) { return reinterpret_cast<prHandle>(uintptr_t(id)); }
    static uint32_t Id(prHandle h) { return static_cast<uint32_t>(uintptr_t(h)); }

    CameraObject* Find(prHandle h) {
        auto it = m_cameras.find(Id(h));
        return it == m_cameras.end() ? nullptr : &it->second;
    }

    prResponse Check(prHandle h, bool needConnected, bool needReleaseControl,
                     CameraObject** out = nullptr) {
        if (!m_started) return prINVALID_FN_CALL;
        CameraObject* cam = Find(h);
        if (!cam) return prINVALID_HANDLE;
        if (!Camera().Attached() || cam->generation != Camera().Generation())
            return Camera().Config().unpluggedError;
        if (needConnected && !cam->connected) return prSESSION_NOT_OPEN;
        if (needReleaseControl && !cam->releaseControl) return prOPERATION_REFUSED;
        if (out) *out = cam;
        return prOK;
    }

    // Hands a PTP event to the camera's callback on the event thread.
    void Deliver(uint32_t cameraId, uint16_t code, uint32_t p1, uint32_t p2, bool wait) {
        auto work = [this, cameraId, code, p1, p2] {
            prSetEventCB cb = nullptr;
            prContext ctx = 0;
            prPtpEventBlock block = {};
            {
                std::lock_guard<std::recursive_mutex> lock(Lock());
                auto it = m_cameras.find(cameraId);
                if (it == m_cameras.end()) return;
                cb = it->second.eventCallback;
                ctx = it->second.eventContext;
                block.ContainerLength = sizeof block;
                block.ContainerType = prPTP_EVENT_CONTAINER;
                block.EventCode = code;
                block.TransactionId = ++m_transaction;
                block.Parameter[0] = p1;
                block.Parameter[1] = p2;
            }
            if (cb) cb(Handle(cameraId), ctx, &block);
        };
        if (wait)
            m_events.Run(work, 5000);
        else
            m_events.Post(work);
    }

    void DeliverToAll(uint16_t code, uint32_t p1, uint32_t p2) {
        std::vector<uint32_t> ids;
        {
            std::lock_guard<std::recursive_mutex> lock(Lock());
            for (auto& [id, cam] : m_cameras)
                if (cam.eventCallback) ids.push_back(id);
        }
        for (uint32_t id : ids) Deliver(id, code, p1, p2, false);
    }

    // False when a frame was still being delivered when the wait ended.
    bool StopViewFinder(DWORD waitMs = 250) {
        std::lock_guard<std::mutex> vf(m_viewFinderLock);
        const bool joined = m_viewFinder.Stop(waitMs);
        m_viewFinderCamera = 0;
        return joined;
    }

    // The description of a property in the PTP layout, values `w` bytes wide.
    static std::vector<uint8_t> Describe(uint16_t code, uint16_t type, uint8_t getSet,
                                         uint32_t w, uint32_t current, uint8_t form,
                                         const std::vector<uint32_t>& values) {
        std::vector<uint8_t> d;
        auto put = [&d](uint32_t v, uint32_t bytes) {
            for (uint32_t i = 0; i < bytes; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(code, 2);
        put(type, 2);
        put(getSet, 1);
        put(current, w);  // factory default: the camera's current value
        put(current, w);
        put(form, 1);
        if (form == prPTP_FORM_ENUM) {
            put(static_cast<uint32_t>(values.size()), 2);
            for (uint32_t v : values) put(v, w);
        } else if (form == prPTP_FORM_RANGE) {
            for (uint32_t v : values) put(v, w);
        }
        return d;
    }

    void OnUnplug() override {
        DeliverToAll(prPTP_EVENT_SHUTDOWN, 0, 0);
    }
    void OnPlug() override {}
    uint32_t TriggerEvent(uint32_t event, uint32_t p1, uint32_t p2) override {
        {
            std::lock_guard<std::recursive_mutex> lock(Lock());
            if (!m_started) return prINVALID_FN_CALL;
        }
        DeliverToAll(static_cast<uint16_t>(event), p1, p2);
        return 0;
    }
    void OnPropertySet(uint32_t id) override {
        {
            std::lock_guard<std::recursive_mutex> lock(Lock());
            if (!m_started) return;
        }
        DeliverToAll(prPTP_EVENT_PROPERTY_CHANGED, id, 0);
    }

    int m_started = 0;
    std::map<uint32_t, CameraObject> m_cameras;
    uint32_t m_nextCamera = 0x00B00001;
    std::map<uint32_t, Picture> m_pictures;
    uint32_t m_nextPicture = 0x00C00001;
    uint32_t m_transaction = 0;
    TaskThread m_events;
    std::mutex m_viewFinderLock;
    FrameThread m_viewFinder;
    uint32_t m_viewFinderCamera = 0;
};

Prsdk& Sdk() {
    static Prsdk* sdk = [] {
        auto* s = new Prsdk;
        VirtualCamera::Get().Setup("PRSDK",
                                   std::vector<PropertyDef>(std::begin(kProperties),
                                                            std::end(kProperties)),
                                   kDefaultCamera, s);
        AtUnload([s] { delete s; });
        return s;
    }();
    return *sdk;
}

std::string HandleText(prHandle h) { return h ? Hex(Prsdk::Id(h)) : "null"; }

uint32_t ReadValue(const void* data, uint32_t size, bool isSigned) {
    uint32_t v = 0;
    memcpy(&v, data, std::min<uint32_t>(size, 4));
    if (isSigned && size == 1) v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    if (isSigned && size == 2) v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    return v;
}

}  // namespace

void zrvsim::EnsureSdkSetup() { Sdk(); }

ZRVSIM_EXPORT prResponse PRAPI PR_StartSDK(void) {
    Prsdk& s = Sdk();
    SimCall c("PR_StartSDK");
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    ++s.m_started;  // the event thread starts with the first event
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_FinishSDK(void) {
    Prsdk& s = Sdk();
    SimCall c("PR_FinishSDK");
    if (c.Faulted()) return c.FinishFault();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (s.m_started == 0) return c.Finish(prINVALID_FN_CALL);
        if (--s.m_started > 0) return c.Finish(prOK);
    }
    s.StopViewFinder();
    s.m_events.Stop();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    s.m_cameras.clear();
    s.m_pictures.clear();
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_GetDeviceList(prUInt32* bufferSize, prDeviceList* deviceList) {
    Prsdk& s = Sdk();
    SimCall c("PR_GetDeviceList");
    c << (bufferSize ? Dec(*bufferSize) : "null");
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!bufferSize || !deviceList) return c.Finish(prINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (!s.m_started) return c.Finish(prINVALID_FN_CALL);
    const prUInt32 needed = sizeof(prDeviceList);
    if (*bufferSize < needed) {
        *bufferSize = needed;
        return c.Finish(prINSUFFICIENT_BUFFER);
    }
    bool attached = s.Camera().Attached();
    deviceList->NumList = attached ? 1 : 0;
    memset(&deviceList->DeviceInfo[0], 0, sizeof(prDeviceInfo));
    if (attached) {
        prDeviceInfo& d = deviceList->DeviceInfo[0];
        std::wstring model = Widen(s.Camera().Config().model);
        wcsncpy(d.ModelName, model.c_str(), 63);
        swprintf(d.InternalName, 256, L"ZRVSIM\\%ls", model.c_str());
        d.ModelId = 0x5A52;
        d.PortType = 1;
    }
    *bufferSize = needed;
    c.SetOut(out, "{" + Dec(deviceList->NumList) +
                      (attached ? ", " + Quote(deviceList->DeviceInfo[0].ModelName) : "") + "}");
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_CreateCameraObject(const prDeviceInfo* deviceInfo,
                                                     prHandle* camera) {
    Prsdk& s = Sdk();
    SimCall c("PR_CreateCameraObject");
    c << (deviceInfo ? Quote(deviceInfo->ModelName) : "null");
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!deviceInfo || !camera) return c.Finish(prINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (!s.m_started) return c.Finish(prINVALID_FN_CALL);
    if (!s.Camera().Attached()) return c.Finish(s.Camera().Config().unpluggedError);
    CameraObject cam;
    cam.generation = s.Camera().Generation();
    uint32_t id = s.m_nextCamera++;
    s.m_cameras[id] = cam;
    *camera = Prsdk::Handle(id);
    c.SetOut(out, HandleText(*camera));
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_DestroyCameraObject(prHandle camera) {
    Prsdk& s = Sdk();
    SimCall c("PR_DestroyCameraObject");
    c << HandleText(camera);
    if (c.Faulted()) return c.FinishFault();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (!s.Find(camera)) return c.Finish(prINVALID_HANDLE);
    }
    if (s.m_viewFinderCamera == Prsdk::Id(camera)) s.StopViewFinder();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    s.m_cameras.erase(Prsdk::Id(camera));
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_ConnectCamera(prHandle camera) {
    Prsdk& s = Sdk();
    SimCall c("PR_ConnectCamera");
    c << HandleText(camera);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    CameraObject* cam = nullptr;
    if (prResponse rc = s.Check(camera, false, false, &cam)) return c.Finish(rc);
    cam->connected = true;
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_DisconnectCamera(prHandle camera) {
    Prsdk& s = Sdk();
    SimCall c("PR_DisconnectCamera");
    c << HandleText(camera);
    if (c.Faulted()) return c.FinishFault();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        CameraObject* cam = s.Find(camera);
        if (!cam) return c.Finish(prINVALID_HANDLE);
        if (!cam->connected) return c.Finish(prSESSION_NOT_OPEN);
        cam->connected = false;
        cam->releaseControl = false;
    }
    if (s.m_viewFinderCamera == Prsdk::Id(camera)) s.StopViewFinder();
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_SetEventCallBack(prHandle camera, prContext context,
                                                   prSetEventCB callback) {
    Prsdk& s = Sdk();
    SimCall c("PR_SetEventCallBack");
    c << HandleText(camera) << Hex(static_cast<uint32_t>(context))
      << Fn(reinterpret_cast<const void*>(callback));
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    CameraObject* cam = s.Find(camera);
    if (!cam) return c.Finish(prINVALID_HANDLE);
    cam->eventCallback = callback;
    cam->eventContext = context;
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_ClearEventCallBack(prHandle camera) {
    Prsdk& s = Sdk();
    SimCall c("PR_ClearEventCallBack");
    c << HandleText(camera);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    CameraObject* cam = s.Find(camera);
    if (!cam) return c.Finish(prINVALID_HANDLE);
    cam->eventCallback = nullptr;
    cam->eventContext = 0;
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_GetDevicePropValue(prHandle camera, prUInt16 propertyCode,
                                                     prUInt32* size, void* value) {
    Prsdk& s = Sdk();
    SimCall c("PR_GetDevicePropValue", propertyCode);
    c << HandleText(camera) << Hex(propertyCode) << (size ? Dec(*size) : "null");
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!size || !value) return c.Finish(prINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (prResponse rc = s.Check(camera, true, false)) return c.Finish(rc);
    uint32_t v = 0, width = 0;
    const CameraConfig& cfg = s.Camera().Config();
    if (propertyCode == prPTP_DEV_PROP_FIRMWARE_VERSION) {
        v = cfg.firmwareCode;
        width = 4;
    } else if (propertyCode == prPTP_DEV_PROP_ZOOM_POS) {
        v = cfg.zoom;
        width = 2;
    } else {
        Property* p = s.Camera().Find(propertyCode);
        if (!p || !p->supported) return c.Finish(prDEVICE_PROP_NOT_SUPPORTED);
        v = p->value;
        width = p->def.size;
    }
    if (*size < width) return c.Finish(prINSUFFICIENT_BUFFER);
    // A wider buffer gets the value widened (sign-extended for signed properties).
    uint32_t n = std::min<uint32_t>(*size, 4);
    memcpy(value, &v, n);
    *size = n;
    c.SetOut(out, Hex(n == 4 ? v : v & ((1u << (8 * n)) - 1)));
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_SetDevicePropValue(prHandle camera, prUInt16 propertyCode,
                                                     prUInt32 size, const void* value) {
    Prsdk& s = Sdk();
    SimCall c("PR_SetDevicePropValue", propertyCode);
    uint32_t raw = 0;
    if (value) memcpy(&raw, value, std::min<uint32_t>(size, 4));
    c << HandleText(camera) << Hex(propertyCode) << Dec(size) << (value ? Hex(raw) : "null");
    if (c.Faulted()) return c.FinishFault();
    if (!value) return c.Finish(prINVALID_POINTER);
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (prResponse rc = s.Check(camera, true, false)) return c.Finish(rc);
        if (size == 0 || size > 4) return c.Finish(prINVALID_PARAMETER);
        CameraConfig& cfg = s.Camera().Config();
        if (propertyCode == prPTP_DEV_PROP_ZOOM_POS) {
            uint32_t pos = ReadValue(value, size, false);
            if (pos > cfg.zoomMax) return c.Finish(prINVALID_DEVICE_PROP_VALUE);
            changed = pos != cfg.zoom;
            cfg.zoom = pos;
        } else if (propertyCode == prPTP_DEV_PROP_FIRMWARE_VERSION) {
            return c.Finish(prINVALID_DEVICE_PROP_VALUE);
        } else {
            Property* p = s.Camera().Find(propertyCode);
            if (!p || !p->supported) return c.Finish(prDEVICE_PROP_NOT_SUPPORTED);
            uint32_t v = ReadValue(value, size, p->def.isSigned);
            if (!p->Accepts(v)) return c.Finish(prINVALID_DEVICE_PROP_VALUE);
            changed = p->value != v;
            p->value = v;
        }
    }
    if (changed) s.OnPropertySet(propertyCode);
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_GetDevicePropDesc(prHandle camera, prUInt16 propertyCode,
                                                    prUInt32* size, void* description) {
    Prsdk& s = Sdk();
    SimCall c("PR_GetDevicePropDesc", propertyCode);
    c << HandleText(camera) << Hex(propertyCode) << (size ? Dec(*size) : "null");
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!size || !description) return c.Finish(prINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (prResponse rc = s.Check(camera, true, false)) return c.Finish(rc);
    const CameraConfig& cfg = s.Camera().Config();
    std::vector<uint8_t> d;
    std::string summary;
    if (propertyCode == prPTP_DEV_PROP_ZOOM_POS) {
        d = Prsdk::Describe(propertyCode, prPTP_TYPE_UINT16, prPTP_GET_SET, 2, cfg.zoom,
                            prPTP_FORM_RANGE, {0, cfg.zoomMax, 1});
        summary = "range 0.." + Dec(cfg.zoomMax);
    } else if (propertyCode == prPTP_DEV_PROP_FIRMWARE_VERSION) {
        d = Prsdk::Describe(propertyCode, prPTP_TYPE_UINT32, prPTP_GET_ONLY, 4, cfg.firmwareCode,
                            prPTP_FORM_NONE, {});
    } else {
        Property* p = s.Camera().Find(propertyCode);
        if (!p || !p->supported) return c.Finish(prDEVICE_PROP_NOT_SUPPORTED);
        uint8_t getSet = p->readOnly ? prPTP_GET_ONLY : prPTP_GET_SET;
        uint8_t form = !p->hasList ? prPTP_FORM_NONE : p->isRange ? prPTP_FORM_RANGE
                                                                  : prPTP_FORM_ENUM;
        d = Prsdk::Describe(propertyCode, p->def.dataType, getSet, p->def.size, p->value, form,
                            p->offered);
        for (size_t i = 0; i < p->offered.size(); ++i) summary += (i ? " " : "") + Hex(p->offered[i]);
        summary = (form == prPTP_FORM_ENUM ? "enum " : form == prPTP_FORM_RANGE ? "range " : "none ") +
                  summary;
    }
    if (*size < d.size()) {
        *size = static_cast<prUInt32>(d.size());
        return c.Finish(prINSUFFICIENT_BUFFER);
    }
    memcpy(description, d.data(), d.size());
    *size = static_cast<prUInt32>(d.size());
    c.SetOut(out, "{" + summary + "}");
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_InitiateReleaseControl(prHandle camera) {
    Prsdk& s = Sdk();
    SimCall c("PR_InitiateReleaseControl");
    c << HandleText(camera);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    CameraObject* cam = nullptr;
    if (prResponse rc = s.Check(camera, true, false, &cam)) return c.Finish(rc);
    cam->releaseControl = true;
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_TerminateReleaseControl(prHandle camera) {
    Prsdk& s = Sdk();
    SimCall c("PR_TerminateReleaseControl");
    c << HandleText(camera);
    if (c.Faulted()) return c.FinishFault();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        CameraObject* cam = s.Find(camera);
        if (!cam) return c.Finish(prINVALID_HANDLE);
        if (!cam->releaseControl) return c.Finish(prINVALID_FN_CALL);
        cam->releaseControl = false;
    }
    if (s.m_viewFinderCamera == Prsdk::Id(camera)) s.StopViewFinder();
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_RC_StartViewFinder(prHandle camera, prContext context,
                                                     prViewFinderCB callback) {
    Prsdk& s = Sdk();
    SimCall c("PR_RC_StartViewFinder");
    c << HandleText(camera) << Hex(static_cast<uint32_t>(context))
      << Fn(reinterpret_cast<const void*>(callback));
    if (c.Faulted()) return c.FinishFault();
    if (!callback) return c.Finish(prINVALID_POINTER);
    LiveViewConfig live;
    uint32_t generation = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (prResponse rc = s.Check(camera, true, true)) return c.Finish(rc);
        live = s.Camera().Config().live;
        generation = s.Camera().Generation();
    }
    uint32_t id = Prsdk::Id(camera);
    std::lock_guard<std::mutex> vf(s.m_viewFinderLock);
    s.m_viewFinder.Stop();
    s.m_viewFinderCamera = id;
    s.m_viewFinder.Start(1000 / live.rate, [id, generation, live, context, callback](
                                               uint32_t frame, const std::atomic<bool>& stop) {
        Prsdk& sdk = Sdk();
        {
            std::lock_guard<std::recursive_mutex> lock(sdk.Lock());
            if (!sdk.Camera().Attached() || sdk.Camera().Generation() != generation) return false;
        }
        std::vector<uint8_t> jpeg = sdk.Camera().LiveFrame(frame, live.width, live.height,
                                                           live.quality);
        if (stop || jpeg.empty()) return !stop;
        callback(Prsdk::Handle(id), context, static_cast<prUInt32>(jpeg.size()), jpeg.data());
        return true;
    });
    return c.Finish(prOK);
}

// How long ending the view finder waits for a frame still being delivered.
constexpr DWORD kViewFinderJoinMs = 10000;

ZRVSIM_EXPORT prResponse PRAPI PR_RC_TermViewFinder(prHandle camera) {
    Prsdk& s = Sdk();
    SimCall c("PR_RC_TermViewFinder");
    c << HandleText(camera);
    if (c.Faulted()) return c.FinishFault();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (!s.Find(camera)) return c.Finish(prINVALID_HANDLE);
    }
    if (s.m_viewFinderCamera == Prsdk::Id(camera)) {
        // Joins the frame thread as a real SDK may: a frame being delivered is waited for.
        if (!s.StopViewFinder(kViewFinderJoinMs)) c << "frame still being delivered";
    }
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_RC_Release(prHandle camera) {
    Prsdk& s = Sdk();
    SimCall c("PR_RC_Release");
    c << HandleText(camera);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    size_t picture = 0;
    bool raw = false, rawFirst = false;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (prResponse rc = s.Check(camera, true, true)) return c.Finish(rc);
        picture = s.Camera().CurrentStillPicture();
        raw = s.Camera().Config().raw;
        rawFirst = s.Camera().Config().rawFirst;
    }
    std::vector<uint32_t> objects;
    std::string announced;
    {
        std::vector<uint8_t> jpeg = s.Camera().StillJpeg(picture);
        std::vector<uint8_t> rawFile;
        if (raw) rawFile = s.Camera().RawFile(picture);
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        uint32_t shot = s.Camera().NextShot();
        char name[32];
        snprintf(name, sizeof name, "IMG_%04u.JPG", shot % 10000);
        uint32_t jpegId = s.m_nextPicture++;
        s.m_pictures[jpegId] = Picture{std::move(jpeg), name};
        objects.push_back(jpegId);
        if (raw) {
            snprintf(name, sizeof name, "IMG_%04u.CR2", shot % 10000);
            uint32_t rawId = s.m_nextPicture++;
            s.m_pictures[rawId] = Picture{std::move(rawFile), name};
            objects.insert(rawFirst ? objects.begin() : objects.end(), rawId);
        }
        s.Camera().AdvanceStillPicture();
    }
    // Each new picture is announced before the release returns, so its handle is fresh.
    for (uint32_t id : objects) {
        s.Deliver(Prsdk::Id(camera), prPTP_EVENT_RELEASED_DATA_READY, id, 0, true);
        announced += (announced.empty() ? "" : " ") + Hex(id);
    }
    c.SetOut(out, announced);
    return c.Finish(prOK);
}

ZRVSIM_EXPORT prResponse PRAPI PR_RC_GetReleasedData(prHandle camera, prObjectHandle object,
                                                     prUInt16 eventCode, prUInt32 blockSize,
                                                     prContext context,
                                                     prGetFileDataCB callback) {
    Prsdk& s = Sdk();
    SimCall c("PR_RC_GetReleasedData");
    c << HandleText(camera) << Hex(object) << Hex(eventCode) << Dec(blockSize)
      << Hex(static_cast<uint32_t>(context)) << Fn(reinterpret_cast<const void*>(callback));
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!callback) return c.Finish(prINVALID_POINTER);
    if (blockSize == 0) return c.Finish(prINVALID_PARAMETER);
    std::vector<uint8_t> data;
    StillConfig still;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (prResponse rc = s.Check(camera, true, false)) return c.Finish(rc);
        if (eventCode != prPTP_EVENT_RELEASED_DATA_READY) return c.Finish(prINVALID_PARAMETER);
        auto it = s.m_pictures.find(object);
        if (it == s.m_pictures.end()) return c.Finish(prINVALID_OBJECT_HANDLE);
        data = it->second.data;
        still = s.Camera().Config().still;
    }
    const uint32_t total = static_cast<uint32_t>(data.size());
    const uint32_t block = std::max<uint32_t>(1, std::min(blockSize, still.blockSize));
    const bool cut = still.cutAt > 0 && still.cutAt < 100;
    const uint32_t limit = cut ? static_cast<uint32_t>(uint64_t(total) * still.cutAt / 100) : total;
    uint32_t offset = 0, blocks = 0;
    while (offset < limit) {
        prProgress progress = {};
        progress.Message = prPROGRESS_MSG_DATA;
        progress.Length = std::min(block, limit - offset);
        progress.Offset = offset;
        progress.Total = total;
        progress.Percent = static_cast<prUInt32>(uint64_t(offset + progress.Length) * 100 / total);
        progress.Data = data.data() + offset;
        ++blocks;
        prResponse r = callback(camera, object, context, &progress);
        offset += progress.Length;
        if (r == prCB_CANCEL) {
            c.SetOut(out, Dec(blocks) + " blocks, stopped");
            return c.Finish(prTRANSACTION_CANCELLED);
        }
    }
    if (cut) {
        c.SetOut(out, Dec(blocks) + " blocks, cut");
        return c.Finish(still.cutError);
    }
    prProgress end = {};
    end.Message = prPROGRESS_MSG_END;
    end.Percent = 100;
    end.Offset = total;
    end.Total = total;
    callback(camera, object, context, &end);
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        s.m_pictures.erase(object);
    }
    c.SetOut(out, Dec(blocks) + " blocks, end");
    return c.Finish(prOK);
}
