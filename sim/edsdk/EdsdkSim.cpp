// The simulated EDSDK.dll: EDSDK's calls over the virtual camera.
//
// References are numbers handed out as pointers (never dereferenced). Events are queued and
// delivered by a message-only window created on the thread that called EdsInitializeSDK, so
// handlers run when that thread dispatches its messages.

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "camera/sdk/EDSDK.h"
#include "core/CallLog.h"
#include "core/Unload.h"
#include "core/SimExport.h"
#include "core/VirtualCamera.h"

using namespace zrvsim;

namespace {

const PropertyDef kProperties[] = {
    {"ShootingMode", kEdsPropID_AEMode, 4, false, 0},
    {"TvValue", kEdsPropID_Tv, 4, false, 0},
    {"AvValue", kEdsPropID_Av, 4, false, 0},
    {"WhiteBalance", kEdsPropID_WhiteBalance, 4, false, 0},
    {"ExposureCompensation", kEdsPropID_ExposureCompensation, 4, false, 0},
    {"FlashCompensation", kEdsPropID_FlashCompensation, 4, false, 0},
    {"ISOSpeed", kEdsPropID_ISOSpeed, 4, false, 0},
    {"PhotoEffect", kEdsPropID_PhotoEffect, 4, false, 0},
    {"Contrast", kEdsPropID_Contrast, 4, true, 0},
    {"ImageSize", kEdsPropID_ImageQuality, 4, false, 0},
    {"Sharpness", kEdsPropID_Sharpness, 4, true, 0},
    {"MeteringMode", kEdsPropID_MeteringMode, 4, false, 0},
    {"SaveTo", kEdsPropID_SaveTo, 4, false, 0},
    {"EvfOutputDevice", kEdsPropID_Evf_OutputDevice, 4, false, 0},
    {"EvfMode", kEdsPropID_Evf_Mode, 4, false, 0},
    {"EvfAFMode", kEdsPropID_Evf_AFMode, 4, false, 0},
};

// The default camera: a full-frame EOS with the usual lists.
const char kDefaultCamera[] = R"(
[Camera]
Model = Canon EOS 5D Mark IV
DeviceSubType = 1
Firmware = 1.1.2
[LiveView]
Width = 960
Height = 640
Rate = 15
NotReadyFrames = 2
[Still]
Width = 5184
Height = 3456
RawScale = 2
[Properties]
ShootingMode = 0 | 0 1 2 3 4 5 6
TvValue = 0x70 | 0x0C 0x10 0x18 0x20 0x28 0x30 0x38 0x40 0x48 0x50 0x53 0x55 0x58 0x5B 0x5D 0x60 0x63 0x65 0x68 0x6B 0x6D 0x70 0x73 0x75 0x78 0x7B 0x7D 0x80 0x88 0x90 0x98 0xA0
AvValue = 0x30 | 0x20 0x23 0x25 0x28 0x2B 0x2D 0x30 0x33 0x35 0x38 0x3B 0x3D 0x40 0x43 0x45 0x48 0x4B 0x4D 0x50 0x53 0x55 0x58
WhiteBalance = 0 | 0 1 8 2 3 4 5 6 9
ExposureCompensation = 0 | 0xE8 0xEB 0xED 0xF0 0xF3 0xF5 0xF8 0xFB 0xFD 0x00 0x03 0x05 0x08 0x0B 0x0D 0x10 0x13 0x15 0x18
FlashCompensation = 0 | 0xE8 0xEB 0xED 0xF0 0xF3 0xF5 0xF8 0xFB 0xFD 0x00 0x03 0x05 0x08 0x0B 0x0D 0x10 0x13 0x15 0x18
ISOSpeed = 0x48 | 0x00 0x48 0x4B 0x4D 0x50 0x53 0x55 0x58 0x5B 0x5D 0x60 0x63 0x65 0x68 0x70 0x78 0x80 0x88
PhotoEffect = 0 | 0 5
Contrast = 0 | -2 -1 0 1 2
ImageSize = 0x0013FF0F | 0x0013FF0F 0x0012FF0F 0x0113FF0F 0x0112FF0F 0x0213FF0F 0x0212FF0F 0x0E13FF0F 0x0E12FF0F 0x0F13FF0F 0x1013FF0F 0x0010FF0F 0x0510FF0F 0x0610FF0F 0x0210FF0F
Sharpness = 0 | -2 -1 0 1 2
MeteringMode = 3 | 3 4 1 5
SaveTo = 1
EvfOutputDevice = 1
EvfMode = 0
EvfAFMode = 0
)";

constexpr UINT kDeliverEventMessage = WM_APP + 0x5A1;

enum class Kind { CameraList, Camera, DirItem, FileStream, MemoryStream, EvfImage };

struct Object {
    Kind kind = Kind::Camera;
    int refs = 1;
    uint32_t generation = 0;
    uint32_t count = 0;     // camera list: cameras listed
    bool session = false;   // camera
    std::vector<uint8_t> data;  // directory item: the file; memory stream: its bytes
    std::string fileName;
    uint32_t format = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    uint32_t stream = 0;  // live-view image: its stream
};

struct Handler {
    uint32_t event = 0;
    void* fn = nullptr;
    void* context = nullptr;
};

class Edsdk : public SdkHooks {
public:
    std::recursive_mutex& Lock() { return VirtualCamera::Get().Lock(); }
    VirtualCamera& Camera() { return VirtualCamera::Get(); }

    static EdsBaseRef Ref(uint32_t id) { return reinterpret_cast<EdsBaseRef>(uintptr_t(id)); }
    static uint32_t Id(EdsBaseRef ref) { return static_cast<uint32_t>(uintptr_t(ref)); }

    uint32_t Add(Object o) {
        uint32_t id = m_nextId++;
        m_objects[id] = std::move(o);
        return id;
    }
    Object* Find(EdsBaseRef ref, Kind kind) {
        auto it = m_objects.find(Id(ref));
        if (it == m_objects.end() || it->second.kind != kind) return nullptr;
        return &it->second;
    }
    Object* FindStream(EdsBaseRef ref) {
        auto it = m_objects.find(Id(ref));
        if (it == m_objects.end()) return nullptr;
        Kind k = it->second.kind;
        return k == Kind::FileStream || k == Kind::MemoryStream ? &it->second : nullptr;
    }
    void Destroy(uint32_t id) {
        auto it = m_objects.find(id);
        if (it == m_objects.end()) return;
        if (it->second.file != INVALID_HANDLE_VALUE) CloseHandle(it->second.file);
        if (id == m_cameraId) m_cameraId = 0;
        m_objects.erase(it);
    }

    // A camera reference that still reaches an attached camera (and, if asked, has a session).
    EdsError CheckCamera(EdsBaseRef ref, bool needSession, Object** out = nullptr) {
        Object* o = Find(ref, Kind::Camera);
        if (!o) return EDS_ERR_INVALID_HANDLE;
        if (!Camera().Attached() || o->generation != Camera().Generation())
            return Camera().Config().unpluggedError;
        if (needSession && !o->session) return EDS_ERR_SESSION_NOT_OPEN;
        if (out) *out = o;
        return EDS_ERR_OK;
    }

    // Queues an event for the initialising thread's window; false when there is none.
    bool Post(std::function<void()> deliver) {
        if (!m_window) return false;
        m_events.push_back(std::move(deliver));
        PostMessageW(m_window, kDeliverEventMessage, 0, 0);
        return true;
    }

    void DeliverOne() {
        std::function<void()> deliver;
        {
            std::lock_guard<std::recursive_mutex> lock(Lock());
            if (m_events.empty()) return;
            deliver = std::move(m_events.front());
            m_events.pop_front();
        }
        deliver();
    }

    void PostPropertyEvent(uint32_t event, uint32_t property, uint32_t param) {
        Post([this, event, property, param] {
            Handler h;
            {
                std::lock_guard<std::recursive_mutex> lock(Lock());
                h = m_propertyHandler;
            }
            if (h.fn && (h.event == kEdsPropertyEvent_All || h.event == event))
                reinterpret_cast<EdsPropertyEventHandler>(h.fn)(event, property, param, h.context);
        });
    }

    // The handler owns the reference; without a handler it is released here.
    void PostObjectEvent(uint32_t event, uint32_t objectId) {
        Post([this, event, objectId] {
            Handler h;
            {
                std::lock_guard<std::recursive_mutex> lock(Lock());
                h = m_objectHandler;
            }
            if (h.fn && (h.event == kEdsObjectEvent_All || h.event == event)) {
                reinterpret_cast<EdsObjectEventHandler>(h.fn)(event, objectId ? Ref(objectId) : nullptr,
                                                              h.context);
            } else if (objectId) {
                std::lock_guard<std::recursive_mutex> lock(Lock());
                Destroy(objectId);
            }
        });
    }

    void PostStateEvent(uint32_t event, uint32_t param) {
        Post([this, event, param] {
            Handler h;
            {
                std::lock_guard<std::recursive_mutex> lock(Lock());
                h = m_stateHandler;
            }
            if (h.fn && (h.event == kEdsStateEvent_All || h.event == event))
                reinterpret_cast<EdsStateEventHandler>(h.fn)(event, param, h.context);
        });
    }

    // The shutter: the picture (and raw file) become directory items announced to the handler;
    // pictures saved only to the card are announced as created, not as waiting for transfer.
    void Shoot() {
        size_t picture = Camera().CurrentStillPicture();
        std::vector<uint8_t> jpeg = Camera().StillJpeg(picture);
        std::lock_guard<std::recursive_mutex> lock(Lock());
        CameraConfig& c = Camera().Config();
        uint32_t shot = Camera().NextShot();
        char name[32];
        std::vector<uint32_t> items;
        Object still;
        still.kind = Kind::DirItem;
        still.generation = Camera().Generation();
        still.data = std::move(jpeg);
        snprintf(name, sizeof name, "IMG_%04u.JPG", shot % 10000);
        still.fileName = name;
        still.format = kEdsImageFormat_Jpeg;
        items.push_back(Add(std::move(still)));
        if (c.raw) {
            Object raw;
            raw.kind = Kind::DirItem;
            raw.generation = Camera().Generation();
            raw.data = Camera().RawFile(picture);
            snprintf(name, sizeof name, "IMG_%04u.CR2", shot % 10000);
            raw.fileName = name;
            raw.format = kEdsImageFormat_Raw;
            uint32_t id = Add(std::move(raw));
            if (c.rawFirst)
                items.insert(items.begin(), id);
            else
                items.push_back(id);
        }
        Camera().AdvanceStillPicture();
        Property* saveTo = Camera().Find(kEdsPropID_SaveTo);
        bool toHost = saveTo && (saveTo->value & kEdsSaveTo_Host);
        for (uint32_t id : items)
            PostObjectEvent(toHost ? kEdsObjectEvent_DirItemRequestTransfer
                                   : kEdsObjectEvent_DirItemCreated,
                            id);
    }

    void CreateWindowLocked() {
        static ATOM atom = 0;
        HINSTANCE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&EdsWindowProc), &self);
        if (!atom) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = &EdsWindowProc;
            wc.hInstance = self;
            wc.lpszClassName = L"ZrvSimEdsdkEvents";
            atom = RegisterClassW(&wc);
        }
        m_window = CreateWindowExW(0, L"ZrvSimEdsdkEvents", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, self, nullptr);
        m_windowThread = GetCurrentThreadId();
    }

    void DestroyWindowLocked() {
        if (!m_window || !IsWindow(m_window)) {
            m_window = nullptr;
            return;
        }
        if (GetCurrentThreadId() == m_windowThread)
            DestroyWindow(m_window);
        else
            PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_window = nullptr;
    }

    static LRESULT CALLBACK EdsWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    // Terminating the SDK ends every session and frees every reference.
    void ResetLocked() {
        for (auto& [id, o] : m_objects)
            if (o.file != INVALID_HANDLE_VALUE) CloseHandle(o.file);
        m_objects.clear();
        m_events.clear();
        m_cameraId = 0;
        m_propertyHandler = m_objectHandler = m_stateHandler = Handler{};
        if (Property* out = Camera().Find(kEdsPropID_Evf_OutputDevice))
            out->value &= ~kEdsEvfOutputDevice_PC;
    }

    // SdkHooks
    void OnUnplug() override {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        PostStateEvent(kEdsStateEvent_Shutdown, 0);
        if (Property* out = Camera().Find(kEdsPropID_Evf_OutputDevice))
            out->value &= ~kEdsEvfOutputDevice_PC;
    }
    void OnPlug() override {}
    uint32_t TriggerEvent(uint32_t event, uint32_t p1, uint32_t p2) override {
        if ((event & 0xF00) == 0x200 && (event == kEdsObjectEvent_DirItemRequestTransfer ||
                                         event == kEdsObjectEvent_DirItemCreated)) {
            {
                std::lock_guard<std::recursive_mutex> lock(Lock());
                if (!m_window) return EDS_ERR_INVALID_FN_CALL;
            }
            Shoot();  // the shutter button on the camera itself
            return 0;
        }
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (!m_window) return EDS_ERR_INVALID_FN_CALL;
        switch (event & 0xF00) {
            case 0x100: PostPropertyEvent(event, p1, p2); return 0;
            case 0x200: PostObjectEvent(event, 0); return 0;
            case 0x300: PostStateEvent(event, p1); return 0;
            default: return EDS_ERR_INVALID_PARAMETER;
        }
    }
    void OnPropertySet(uint32_t id) override {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        PostPropertyEvent(kEdsPropertyEvent_PropertyChanged, id, 0);
    }

    int m_initCount = 0;
    HWND m_window = nullptr;
    DWORD m_windowThread = 0;
    std::deque<std::function<void()>> m_events;
    std::map<uint32_t, Object> m_objects;
    uint32_t m_nextId = 0x0E000001;
    uint32_t m_cameraId = 0;
    Handler m_propertyHandler, m_objectHandler, m_stateHandler;
    EdsCapacity m_capacity = {};
    int m_notReady = 0;
    uint32_t m_frame = 0;
    DWORD m_nextFrameTick = 0;
};

Edsdk& Sdk() {
    static Edsdk* sdk = [] {
        auto* s = new Edsdk;
        VirtualCamera::Get().Setup("EDSDK",
                                   std::vector<PropertyDef>(std::begin(kProperties),
                                                            std::end(kProperties)),
                                   kDefaultCamera, s);
        AtUnload([s] { delete s; });
        return s;
    }();
    return *sdk;
}

LRESULT CALLBACK Edsdk::EdsWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kDeliverEventMessage) {
        bool current;
        {
            std::lock_guard<std::recursive_mutex> lock(Sdk().Lock());
            current = hwnd == Sdk().m_window;
        }
        if (current) Sdk().DeliverOne();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

std::string RefText(EdsBaseRef ref) { return ref ? Hex(Edsdk::Id(ref)) : "null"; }

}  // namespace

void zrvsim::EnsureSdkSetup() { Sdk(); }

ZRVSIM_EXPORT EdsError EDSAPI EdsInitializeSDK(void) {
    Edsdk& s = Sdk();
    SimCall c("EdsInitializeSDK");
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    ++s.m_initCount;
    // Events go to the thread that initialised last; a window left on an earlier thread (or
    // gone with it) is replaced, and the events queued for it follow.
    if (!s.m_window || !IsWindow(s.m_window) || s.m_windowThread != GetCurrentThreadId()) {
        s.DestroyWindowLocked();
        s.CreateWindowLocked();
        for (size_t i = 0; i < s.m_events.size(); ++i)
            PostMessageW(s.m_window, kDeliverEventMessage, 0, 0);
    }
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsTerminateSDK(void) {
    Edsdk& s = Sdk();
    SimCall c("EdsTerminateSDK");
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (s.m_initCount == 0) return c.Finish(EDS_ERR_INVALID_FN_CALL);
    if (--s.m_initCount == 0) {
        s.ResetLocked();
        s.DestroyWindowLocked();
    }
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsGetCameraList(EdsCameraListRef* outList) {
    Edsdk& s = Sdk();
    SimCall c("EdsGetCameraList");
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outList) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (s.m_initCount == 0) return c.Finish(EDS_ERR_INVALID_FN_CALL);
    Object list;
    list.kind = Kind::CameraList;
    list.count = s.Camera().Attached() ? 1 : 0;
    list.generation = s.Camera().Generation();
    *outList = Edsdk::Ref(s.Add(std::move(list)));
    c.SetOut(out, RefText(*outList));
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsGetChildCount(EdsBaseRef ref, EdsUInt32* outCount) {
    Edsdk& s = Sdk();
    SimCall c("EdsGetChildCount");
    c << RefText(ref);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outCount) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    auto it = s.m_objects.find(Edsdk::Id(ref));
    if (it == s.m_objects.end()) return c.Finish(EDS_ERR_INVALID_HANDLE);
    *outCount = it->second.kind == Kind::CameraList ? it->second.count : 0;
    c.SetOut(out, Dec(*outCount));
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsGetChildAtIndex(EdsBaseRef ref, EdsInt32 index,
                                                 EdsBaseRef* outRef) {
    Edsdk& s = Sdk();
    SimCall c("EdsGetChildAtIndex");
    c << RefText(ref) << SignedDec(index);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outRef) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Object* list = s.Find(ref, Kind::CameraList);
    if (!list) return c.Finish(EDS_ERR_INVALID_HANDLE);
    if (index < 0 || static_cast<uint32_t>(index) >= list->count)
        return c.Finish(EDS_ERR_INVALID_INDEX);
    if (!s.Camera().Attached() || list->generation != s.Camera().Generation())
        return c.Finish(s.Camera().Config().unpluggedError);
    auto cam = s.m_objects.find(s.m_cameraId);
    if (cam != s.m_objects.end() && cam->second.generation == s.Camera().Generation()) {
        ++cam->second.refs;
    } else {
        Object camera;
        camera.kind = Kind::Camera;
        camera.generation = s.Camera().Generation();
        s.m_cameraId = s.Add(std::move(camera));
    }
    *outRef = Edsdk::Ref(s.m_cameraId);
    c.SetOut(out, RefText(*outRef));
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsRelease(EdsBaseRef ref) {
    Edsdk& s = Sdk();
    SimCall c("EdsRelease");
    c << RefText(ref);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    auto it = s.m_objects.find(Edsdk::Id(ref));
    if (it == s.m_objects.end()) return c.Finish(EDS_ERR_INVALID_HANDLE);
    if (--it->second.refs <= 0) s.Destroy(it->first);
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsGetDeviceInfo(EdsCameraRef camera, EdsDeviceInfo* outInfo) {
    Edsdk& s = Sdk();
    SimCall c("EdsGetDeviceInfo");
    c << RefText(camera);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outInfo) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (EdsError rc = s.CheckCamera(camera, false)) return c.Finish(rc);
    const CameraConfig& cfg = s.Camera().Config();
    memset(outInfo, 0, sizeof *outInfo);
    snprintf(outInfo->szPortName, sizeof outInfo->szPortName, "USB:ZRVSIM");
    snprintf(outInfo->szDeviceDescription, sizeof outInfo->szDeviceDescription, "%s",
             cfg.model.c_str());
    outInfo->deviceSubType = cfg.deviceSubType;
    c.SetOut(out, "{" + Quote(outInfo->szDeviceDescription) + ", " + Dec(cfg.deviceSubType) + "}");
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsOpenSession(EdsCameraRef camera) {
    Edsdk& s = Sdk();
    SimCall c("EdsOpenSession");
    c << RefText(camera);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Object* o = nullptr;
    if (EdsError rc = s.CheckCamera(camera, false, &o)) return c.Finish(rc);
    if (o->session) return c.Finish(0x201E);  // session already open
    o->session = true;
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsCloseSession(EdsCameraRef camera) {
    Edsdk& s = Sdk();
    SimCall c("EdsCloseSession");
    c << RefText(camera);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Object* o = s.Find(camera, Kind::Camera);
    if (!o) return c.Finish(EDS_ERR_INVALID_HANDLE);
    if (!o->session) return c.Finish(EDS_ERR_SESSION_NOT_OPEN);
    o->session = false;
    if (Property* out = s.Camera().Find(kEdsPropID_Evf_OutputDevice))
        out->value &= ~kEdsEvfOutputDevice_PC;
    return c.Finish(EDS_ERR_OK);
}

namespace {

template <class H>
EdsError SetHandler(const char* name, EdsCameraRef camera, uint32_t event, H handler,
                    void* context, Handler Edsdk::*slot) {
    Edsdk& s = Sdk();
    SimCall c(name);
    c << RefText(camera) << Hex(event) << Fn(reinterpret_cast<const void*>(handler))
      << Ptr(context);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (EdsError rc = s.CheckCamera(camera, false)) return c.Finish(rc);
    s.*slot = Handler{event, reinterpret_cast<void*>(handler), context};
    return c.Finish(EDS_ERR_OK);
}

}  // namespace

ZRVSIM_EXPORT EdsError EDSAPI EdsSetPropertyEventHandler(EdsCameraRef camera,
                                                         EdsPropertyEvent event,
                                                         EdsPropertyEventHandler handler,
                                                         EdsVoid* context) {
    return SetHandler("EdsSetPropertyEventHandler", camera, event, handler, context,
                      &Edsdk::m_propertyHandler);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsSetObjectEventHandler(EdsCameraRef camera, EdsObjectEvent event,
                                                       EdsObjectEventHandler handler,
                                                       EdsVoid* context) {
    return SetHandler("EdsSetObjectEventHandler", camera, event, handler, context,
                      &Edsdk::m_objectHandler);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsSetCameraStateEventHandler(EdsCameraRef camera,
                                                            EdsStateEvent event,
                                                            EdsStateEventHandler handler,
                                                            EdsVoid* context) {
    return SetHandler("EdsSetCameraStateEventHandler", camera, event, handler, context,
                      &Edsdk::m_stateHandler);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsGetPropertySize(EdsBaseRef ref, EdsPropertyID property,
                                                 EdsInt32 parameter, EdsDataType* outDataType,
                                                 EdsUInt32* outSize) {
    Edsdk& s = Sdk();
    SimCall c("EdsGetPropertySize", property);
    c << RefText(ref) << Hex(property) << SignedDec(parameter);
    size_t outType = c.Out(), outBytes = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outDataType || !outSize) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (EdsError rc = s.CheckCamera(ref, true)) return c.Finish(rc);
    if (property == kEdsPropID_FirmwareVersion) {
        *outDataType = kEdsDataType_String;
        *outSize = static_cast<EdsUInt32>(s.Camera().Config().firmware.size() + 1);
    } else {
        Property* p = s.Camera().Find(property);
        if (!p || !p->supported) return c.Finish(EDS_ERR_PROPERTIES_UNAVAILABLE);
        *outDataType = p->isText ? kEdsDataType_String
                                 : p->def.isSigned ? kEdsDataType_Int32 : kEdsDataType_UInt32;
        *outSize = p->isText ? static_cast<EdsUInt32>(p->text.size() + 1) : 4;
    }
    c.SetOut(outType, Dec(*outDataType));
    c.SetOut(outBytes, Dec(*outSize));
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsGetPropertyData(EdsBaseRef ref, EdsPropertyID property,
                                                 EdsInt32 parameter, EdsUInt32 size,
                                                 EdsVoid* outData) {
    Edsdk& s = Sdk();
    SimCall c("EdsGetPropertyData", property);
    c << RefText(ref) << Hex(property) << SignedDec(parameter) << Dec(size);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outData) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (EdsError rc = s.CheckCamera(ref, true)) return c.Finish(rc);
    std::string text;
    bool isText = false;
    uint32_t value = 0;
    if (property == kEdsPropID_FirmwareVersion) {
        isText = true;
        text = s.Camera().Config().firmware;
    } else {
        Property* p = s.Camera().Find(property);
        if (!p || !p->supported) return c.Finish(EDS_ERR_PROPERTIES_UNAVAILABLE);
        isText = p->isText;
        text = p->text;
        value = p->value;
    }
    if (isText) {
        if (size < text.size() + 1) return c.Finish(EDS_ERR_INVALID_LENGTH);
        memcpy(outData, text.c_str(), text.size() + 1);
        c.SetOut(out, Quote(text.c_str()));
    } else {
        if (size < 4) return c.Finish(EDS_ERR_INVALID_LENGTH);
        memcpy(outData, &value, 4);
        c.SetOut(out, Hex(value));
    }
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsSetPropertyData(EdsBaseRef ref, EdsPropertyID property,
                                                 EdsInt32 parameter, EdsUInt32 size,
                                                 const EdsVoid* data) {
    Edsdk& s = Sdk();
    SimCall c("EdsSetPropertyData", property);
    uint32_t value = 0;
    if (data && size >= 4) memcpy(&value, data, 4);
    c << RefText(ref) << Hex(property) << SignedDec(parameter) << Dec(size)
      << (data ? (size >= 4 ? Hex(value) : "[" + Dec(size) + " bytes]") : "null");
    if (c.Faulted()) return c.FinishFault();
    if (!data) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (EdsError rc = s.CheckCamera(ref, true)) return c.Finish(rc);
    Property* p = s.Camera().Find(property);
    if (!p || !p->supported || property == kEdsPropID_FirmwareVersion)
        return c.Finish(EDS_ERR_PROPERTIES_UNAVAILABLE);
    if (p->isText || size < 4) return c.Finish(EDS_ERR_INVALID_LENGTH);
    if (!p->Accepts(value)) return c.Finish(EDS_ERR_INVALID_PARAMETER);
    uint32_t old = p->value;
    p->value = value;
    if (property == kEdsPropID_Evf_OutputDevice) {
        // Routing live view to the computer is confirmed by a change event, every time; the
        // first pictures after the switch are not ready yet.
        if (value & kEdsEvfOutputDevice_PC) {
            if (!(old & kEdsEvfOutputDevice_PC)) s.m_notReady = s.Camera().Config().live.notReadyFrames;
            s.PostPropertyEvent(kEdsPropertyEvent_PropertyChanged, property, 0);
        } else if (old != value) {
            s.PostPropertyEvent(kEdsPropertyEvent_PropertyChanged, property, 0);
        }
    } else if (old != value) {
        s.PostPropertyEvent(kEdsPropertyEvent_PropertyChanged, property, 0);
    }
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsGetPropertyDesc(EdsBaseRef ref, EdsPropertyID property,
                                                 EdsPropertyDesc* outDesc) {
    Edsdk& s = Sdk();
    SimCall c("EdsGetPropertyDesc", property);
    c << RefText(ref) << Hex(property);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outDesc) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (EdsError rc = s.CheckCamera(ref, true)) return c.Finish(rc);
    Property* p = s.Camera().Find(property);
    if (!p || !p->supported) return c.Finish(EDS_ERR_PROPERTIES_UNAVAILABLE);
    memset(outDesc, 0, sizeof *outDesc);
    std::string values;
    if (p->hasList && !p->isRange) {
        outDesc->form = kEdsPropertyForm_Enumeration;
        outDesc->access = kEdsAccess_PropertyReadWrite;
        size_t n = std::min<size_t>(p->offered.size(), 128);
        outDesc->numElements = static_cast<EdsInt32>(n);
        for (size_t i = 0; i < n; ++i) {
            outDesc->propDesc[i] = static_cast<EdsInt32>(p->offered[i]);
            values += (i ? " " : "") + Hex(p->offered[i]);
        }
    } else {
        outDesc->form = kEdsPropertyForm_None;
        outDesc->access = p->readOnly ? kEdsAccess_PropertyRead : kEdsAccess_PropertyReadWrite;
    }
    c.SetOut(out, "{" + Dec(outDesc->numElements) + ": " + values + "}");
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsSendCommand(EdsCameraRef camera, EdsCameraCommand command,
                                             EdsInt32 parameter) {
    Edsdk& s = Sdk();
    SimCall c("EdsSendCommand", command);
    c << RefText(camera) << Hex(command) << SignedDec(parameter);
    if (c.Faulted()) return c.FinishFault();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (EdsError rc = s.CheckCamera(camera, true)) return c.Finish(rc);
        if (command != kEdsCameraCommand_TakePicture) {
            return c.Finish(command == kEdsCameraCommand_DoEvfAf ? EDS_ERR_OK
                                                                 : EDS_ERR_NOT_SUPPORTED);
        }
    }
    s.Shoot();
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsSendStatusCommand(EdsCameraRef camera, EdsUInt32 command,
                                                   EdsInt32 parameter) {
    Edsdk& s = Sdk();
    SimCall c("EdsSendStatusCommand");
    c << RefText(camera) << Hex(command) << SignedDec(parameter);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    return c.Finish(s.CheckCamera(camera, true));
}

ZRVSIM_EXPORT EdsError EDSAPI EdsSetCapacity(EdsCameraRef camera, EdsCapacity capacity) {
    Edsdk& s = Sdk();
    SimCall c("EdsSetCapacity");
    c << RefText(camera)
      << "{" + Hex(static_cast<uint32_t>(capacity.numberOfFreeClusters)) + ", " +
             Hex(static_cast<uint32_t>(capacity.bytesPerSector)) + ", " +
             SignedDec(capacity.reset) + "}";
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (EdsError rc = s.CheckCamera(camera, true)) return c.Finish(rc);
    s.m_capacity = capacity;
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsGetDirectoryItemInfo(EdsDirectoryItemRef item,
                                                      EdsDirectoryItemInfo* outInfo) {
    Edsdk& s = Sdk();
    SimCall c("EdsGetDirectoryItemInfo");
    c << RefText(item);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outInfo) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Object* o = s.Find(item, Kind::DirItem);
    if (!o) return c.Finish(EDS_ERR_INVALID_HANDLE);
    memset(outInfo, 0, sizeof *outInfo);
    outInfo->size = o->data.size();
    outInfo->format = o->format;
    snprintf(outInfo->szFileName, sizeof outInfo->szFileName, "%s", o->fileName.c_str());
    c.SetOut(out, "{" + Dec(outInfo->size) + ", " + Quote(outInfo->szFileName) + "}");
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsDownload(EdsDirectoryItemRef item, EdsUInt64 size,
                                          EdsStreamRef stream) {
    Edsdk& s = Sdk();
    SimCall c("EdsDownload");
    c << RefText(item) << Dec(size) << RefText(stream);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Object* o = s.Find(item, Kind::DirItem);
    Object* st = s.FindStream(stream);
    if (!o || !st) return c.Finish(EDS_ERR_INVALID_HANDLE);
    if (!s.Camera().Attached() || o->generation != s.Camera().Generation())
        return c.Finish(s.Camera().Config().unpluggedError);
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, o->data.size()));
    EdsError rc = EDS_ERR_OK;
    const StillConfig& still = s.Camera().Config().still;
    if (still.cutAt > 0 && still.cutAt < 100) {
        n = o->data.size() * still.cutAt / 100;
        rc = still.cutError;
    }
    if (st->kind == Kind::MemoryStream) {
        st->data.assign(o->data.begin(), o->data.begin() + n);
    } else {
        DWORD written = 0;
        if (!WriteFile(st->file, o->data.data(), static_cast<DWORD>(n), &written, nullptr) ||
            written != n)
            rc = EDS_ERR_STREAM_WRITE_ERROR;
    }
    return c.Finish(rc);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsDownloadComplete(EdsDirectoryItemRef item) {
    Edsdk& s = Sdk();
    SimCall c("EdsDownloadComplete");
    c << RefText(item);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    return c.Finish(s.Find(item, Kind::DirItem) ? EDS_ERR_OK : EDS_ERR_INVALID_HANDLE);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsCreateFileStream(const EdsChar* fileName,
                                                  EdsFileCreateDisposition disposition,
                                                  EdsAccess access, EdsStreamRef* outStream) {
    Edsdk& s = Sdk();
    SimCall c("EdsCreateFileStream");
    c << Quote(fileName) << Dec(disposition) << Dec(access);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!fileName || !outStream) return c.Finish(EDS_ERR_INVALID_POINTER);
    static const DWORD kDispositions[] = {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS,
                                          TRUNCATE_EXISTING};
    static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    if (disposition > 4 || access > 2) return c.Finish(EDS_ERR_INVALID_PARAMETER);
    HANDLE f = CreateFileA(fileName, kAccess[access], FILE_SHARE_READ, nullptr,
                           kDispositions[disposition], FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return c.Finish(EDS_ERR_STREAM_NOT_OPEN);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Object o;
    o.kind = Kind::FileStream;
    o.file = f;
    o.fileName = fileName;
    *outStream = Edsdk::Ref(s.Add(std::move(o)));
    c.SetOut(out, RefText(*outStream));
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsCreateMemoryStream(EdsUInt64 bufferSize,
                                                    EdsStreamRef* outStream) {
    Edsdk& s = Sdk();
    SimCall c("EdsCreateMemoryStream");
    c << Dec(bufferSize);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outStream) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Object o;
    o.kind = Kind::MemoryStream;
    o.data.reserve(static_cast<size_t>(std::min<uint64_t>(bufferSize, 64u << 20)));
    *outStream = Edsdk::Ref(s.Add(std::move(o)));
    c.SetOut(out, RefText(*outStream));
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsGetPointer(EdsStreamRef stream, EdsVoid** outPointer) {
    Edsdk& s = Sdk();
    SimCall c("EdsGetPointer");
    c << RefText(stream);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outPointer) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Object* st = s.Find(stream, Kind::MemoryStream);
    if (!st) return c.Finish(s.FindStream(stream) ? EDS_ERR_NOT_SUPPORTED : EDS_ERR_INVALID_HANDLE);
    if (st->data.capacity() == 0) st->data.reserve(1);
    *outPointer = st->data.data();
    c.SetOut(out, "data");
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsGetLength(EdsStreamRef stream, EdsUInt64* outLength) {
    Edsdk& s = Sdk();
    SimCall c("EdsGetLength");
    c << RefText(stream);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outLength) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Object* st = s.FindStream(stream);
    if (!st) return c.Finish(EDS_ERR_INVALID_HANDLE);
    if (st->kind == Kind::MemoryStream) {
        *outLength = st->data.size();
    } else {
        LARGE_INTEGER size = {};
        GetFileSizeEx(st->file, &size);
        *outLength = static_cast<EdsUInt64>(size.QuadPart);
    }
    c.SetOut(out, Dec(*outLength));
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsCreateEvfImageRef(EdsStreamRef stream,
                                                   EdsEvfImageRef* outEvfImage) {
    Edsdk& s = Sdk();
    SimCall c("EdsCreateEvfImageRef");
    c << RefText(stream);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outEvfImage) return c.Finish(EDS_ERR_INVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (!s.Find(stream, Kind::MemoryStream)) return c.Finish(EDS_ERR_INVALID_HANDLE);
    Object o;
    o.kind = Kind::EvfImage;
    o.stream = Edsdk::Id(stream);
    *outEvfImage = Edsdk::Ref(s.Add(std::move(o)));
    c.SetOut(out, RefText(*outEvfImage));
    return c.Finish(EDS_ERR_OK);
}

ZRVSIM_EXPORT EdsError EDSAPI EdsDownloadEvfImage(EdsCameraRef camera, EdsEvfImageRef evfImage) {
    Edsdk& s = Sdk();
    SimCall c("EdsDownloadEvfImage");
    c << RefText(camera) << RefText(evfImage);
    if (c.Faulted()) return c.FinishFault();
    LiveViewConfig live;
    DWORD wait = 0;
    uint32_t frame = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (EdsError rc = s.CheckCamera(camera, true)) return c.Finish(rc);
        Object* evf = s.Find(evfImage, Kind::EvfImage);
        if (!evf || !s.Find(Edsdk::Ref(evf->stream), Kind::MemoryStream))
            return c.Finish(EDS_ERR_INVALID_HANDLE);
        Property* out = s.Camera().Find(kEdsPropID_Evf_OutputDevice);
        if (!out || !(out->value & kEdsEvfOutputDevice_PC)) return c.Finish(EDS_ERR_OBJECT_NOTREADY);
        if (s.m_notReady > 0) {
            --s.m_notReady;
            return c.Finish(EDS_ERR_OBJECT_NOTREADY);
        }
        // Pictures come at the camera's rate, however fast they are asked for.
        live = s.Camera().Config().live;
        DWORD now = GetTickCount();
        if (static_cast<int32_t>(s.m_nextFrameTick - now) > 0) wait = s.m_nextFrameTick - now;
        s.m_nextFrameTick = std::max<DWORD>(now, s.m_nextFrameTick) + 1000 / live.rate;
        if (static_cast<int32_t>(s.m_nextFrameTick - now) > 2000) s.m_nextFrameTick = now;
        frame = ++s.m_frame;
    }
    if (wait) Sleep(wait);
    std::vector<uint8_t> jpeg = s.Camera().LiveFrame(frame, live.width, live.height, live.quality);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Object* evf = s.Find(evfImage, Kind::EvfImage);
    Object* st = evf ? s.Find(Edsdk::Ref(evf->stream), Kind::MemoryStream) : nullptr;
    if (!st) return c.Finish(EDS_ERR_INVALID_HANDLE);
    if (jpeg.empty()) return c.Finish(EDS_ERR_INTERNAL_ERROR);
    st->data = std::move(jpeg);
    return c.Finish(EDS_ERR_OK);
}
