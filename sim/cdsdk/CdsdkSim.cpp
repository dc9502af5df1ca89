// The simulated CDSDK.dll: CDSDK's calls over the virtual camera.
//
// Events are delivered on the SDK's event thread, view-finder frames (format 1, JPEG) on a
// frame thread. Enumerations end with cdENUM_NA.

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "camera/sdk/CDSDK.h"
#include "core/CallLog.h"
#include "core/Unload.h"
#include "core/SimExport.h"
#include "core/SimThreads.h"
#include "core/VirtualCamera.h"

using namespace zrvsim;

namespace {

// Properties reached through their own calls have ids of the simulator's own; release-camera
// settings are addressed by their setting ids.
enum : uint32_t {
    // The top byte 0xCD keeps these ids apart from the release-setting ids, whose top byte is
    // 0x08. IsReleaseSetting therefore rejects them, and the release-setting calls can neither
    // list nor change them.
    kShootingMode = 0xCD000001,
    kAvValue = 0xCD000002,
    kTvValue = 0xCD000003,
    kWhiteBalance = 0xCD000004,
    kAFDistance = 0xCD000005,
    kExposureComp = 0xCD000006,
    kFlashMode = 0xCD000007,
    kFlashComp = 0xCD000008,
    kImageFormat = 0xCD000009,  // quality << 16 | size
};

// Each name is the key of the property in the [Properties] section of the camera text, so a
// renamed entry must be renamed in kDefaultCamera too. ImageFormat has 4 where the others have 2,
// because it packs two 16-bit numbers into one value.
const PropertyDef kProperties[] = {
    {"ShootingMode", kShootingMode, 2, false, 0},
    {"AvValue", kAvValue, 2, false, 0},
    {"TvValue", kTvValue, 2, false, 0},
    {"WhiteBalance", kWhiteBalance, 2, false, 0},
    {"AutoFocusDistance", kAFDistance, 2, false, 0},
    {"ExposureCompensation", kExposureComp, 2, false, 0},
    {"FlashMode", kFlashMode, 2, false, 0},
    {"FlashCompensation", kFlashComp, 2, false, 0},
    {"ImageFormat", kImageFormat, 4, false, 0},
    {"AutoFocusLight", cdREL_SET_AF_LIGHT, 2, false, 0},
    {"ISOSpeed", cdREL_SET_ISO_SPEED, 2, false, 0},
    {"PhotoEffect", cdREL_SET_PHOTO_EFFECT, 2, false, 0},
    {"FocusPoint", cdREL_SET_FOCUS_POINT, 2, false, 0},
    {"ColorGain", cdREL_SET_COLOR_GAIN, 2, false, 0},
    {"Contrast", cdREL_SET_CONTRAST, 2, false, 0},
    {"Beep", cdREL_SET_BEEP, 2, false, 0},
    {"Sharpness", cdREL_SET_SHARPNESS, 2, false, 0},
    {"MeteringMode", cdREL_SET_METERING_MODE, 2, false, 0},
};

// Only the top byte decides: kImageFormat, 0xCD000009, masks to 0xCD000000 and is no release
// setting.
bool IsReleaseSetting(uint32_t id) { return (id & 0xFF000000) == 0x08000000; }

// The default camera: an older PowerShot with the usual lists.
const char kDefaultCamera[] = R"(
[Camera]
Model = Canon PowerShot S80
FirmwareCode = 0x01000000
Capabilities = 0x40000004
Capacity = 1000000000
FreeSpace = 800000000
ZoomMax = 8
ZoomMaxDigital = 32
ReleaseItems = 1
[LiveView]
Width = 320
Height = 240
Rate = 15
[Still]
Width = 1600
Height = 1200
Quality = 90
[Properties]
ShootingMode = 0 | 0x00 0x01 0x02 0x03 0x04 0x6C 0x6E 0x69
AvValue = 0x20 | 0x20 0x23 0x25 0x28 0x2B 0x2D 0x30 0x33 0x35 0x38 0x3B 0x3D 0x40
TvValue = 0x60 | 0x10 0x18 0x20 0x28 0x30 0x38 0x40 0x48 0x50 0x53 0x55 0x58 0x5B 0x5D 0x60 0x63 0x65 0x68 0x6B 0x6D 0x70 0x73 0x75 0x78 0x7B 0x7D 0x80 0x83 0x85 0x88 0x90
WhiteBalance = 0 | 0 1 2 3 4 0x0E 5 6
AutoFocusDistance = 1 | 1 3 5 6 7
ExposureCompensation = 0x18 | 0x00 0x03 0x05 0x08 0x0B 0x0D 0x10 0x13 0x15 0x18 0x1B 0x1D 0x20 0x23 0x25 0x28 0x2B 0x2D 0x30
FlashMode = 0 | 0 1 2 3 5 6
FlashCompensation = 0x18
ImageFormat = 3,0 | 3,0 2,0 3,5 2,5 3,6 2,6 3,2 2,2
AutoFocusLight = 1 | 0 1
ISOSpeed = 0 | 0x00 0x40 0x48 0x50 0x58
PhotoEffect = 0 | 0 1 2 3 4 5
FocusPoint = 0x3001 | 0x1000 0x3001 0x3002 0x3003 0x3004
ColorGain = 0 | 0xFFFF 0 1
Contrast = 0 | 0xFFFF 0 1
Beep = 1 | 0 1
Sharpness = 0 | 0xFFFF 0 1
MeteringMode = 3 | 3 0 1
)";

// State of one open source, kept in m_sources under the id that its handle carries. Several
// sources may be open on the one camera, each with its own release control, lock count and pending
// pictures.
struct Source {
    // The camera's generation when the source was opened. Check compares it with the present one,
    // so a source from another generation gets the unplugged error even while a camera is
    // attached.
    uint32_t generation = 0;
    // Set by CDEnterReleaseControl and cleared by CDExitReleaseControl. Calls that pass
    // needReleaseControl to Check are refused while it is false.
    bool releaseControl = false;
    cdReleaseEventCallbackFunction releaseCallback = nullptr;
    cdContext releaseContext = 0;
    uint32_t dataKind = cdREL_KIND_PICTURE;
    // Locks minus unlocks, never below zero.
    int uiLocks = 0;
    std::vector<std::vector<uint8_t>> pending;  // items of the last release not yet fetched
    // Set to 0 by each CDRelease and counted up for each item taken; the new count becomes the
    // item's SequenceId and the number in its file name.
    uint32_t fetched = 0;
};

// A list fixed when the enumeration is created, with a read position. The family is a label that
// the Next and Release calls must repeat, so a handle from one kind of enumeration is refused by
// the calls of another.
struct Enumeration {
    std::string family;
    uint32_t source = 0;
    std::vector<uint32_t> items;
    size_t next = 0;
};

// A memory stream. The maximum is a limit in bytes that CDGetReleasedData tests before it stores a
// picture; the data replaces what was there and is not appended.
struct Stream {
    std::vector<uint8_t> data;
    uint32_t maximum = 0;
};

// One host callback, found by its cookie. The source id is kept so that closing the source can
// drop its callbacks and so that a cookie is only accepted together with its own source.
struct Registration {
    uint32_t source = 0;
    cdEventCallbackFunction callback = nullptr;
    cdContext context = 0;
};

// Holds the whole SDK state behind the exported calls and receives the virtual camera's hooks.
// Handles are plain numbers that key the maps below, never pointers, so a stale or invented handle
// fails a lookup and is not dereferenced. The maps are read and written under Lock(), while the
// view finder has a lock of its own.
class Cdsdk : public SdkHooks {
public:
    // This is the camera's own lock, so the SDK's tables and the camera's state are guarded
    // together. It is recursive: a thread that holds it may enter a helper that takes it again.
    std::recursive_mutex& Lock() { return VirtualCamera::Get().Lock(); }
    VirtualCamera& Camera() { return VirtualCamera::Get(); }
    template <class H>
    static H Handle(uint32_t id) {
        // The id travels as the pointer value itself. A null handle becomes id 0, which no counter
        // below starts from, so it is simply not found.
        return reinterpret_cast<H>(uintptr_t(id));
    }
    template <class H>
    static uint32_t Id(H h) {
        return static_cast<uint32_t>(uintptr_t(h));
    }

    // The common gate of calls on a source; the caller must hold Lock(). The order of the tests
    // fixes which error wins: SDK not started, unknown handle, camera gone, then missing release
    // control. The pointer given through out leads into m_sources, so it may be used only while
    // the lock is held and the source stays open.
    cdError Check(cdHSource h, bool needReleaseControl, Source** out = nullptr) {
        if (!m_started) return cdINVALID_FN_CALL;
        auto it = m_sources.find(Id(h));
        if (it == m_sources.end()) return cdINVALID_HANDLE;
        // A camera that is attached but of another generation counts as gone for this source; the
        // host has to open a new one.
        if (!Camera().Attached() || it->second.generation != Camera().Generation())
            return Camera().Config().unpluggedError;
        if (needReleaseControl && !it->second.releaseControl) return cdINVALID_FN_CALL;
        if (out) *out = &it->second;
        return cdOK;
    }

    // The caller must hold Lock(). The items are moved into the enumeration, so later changes to
    // the camera do not alter a listing under way.
    cdHEnum NewEnum(const std::string& family, uint32_t source, std::vector<uint32_t> items) {
        // Ids count upwards and are not handed back on release, so a released handle does not come
        // to mean a newer enumeration.
        uint32_t id = m_nextEnum++;
        m_enums[id] = Enumeration{family, source, std::move(items), 0};
        return Handle<cdHEnum>(id);
    }
    // An existing id with the wrong family is treated just like an unknown one. The result points
    // into m_enums, so the caller must hold Lock() for as long as it uses it.
    Enumeration* FindEnum(cdHEnum h, const std::string& family) {
        auto it = m_enums.find(Id(h));
        if (it == m_enums.end() || it->second.family != family) return nullptr;
        return &it->second;
    }

    // False when a frame was still being delivered when the wait ended.
    bool StopViewFinder(DWORD waitMs = 250) {
        // Call this without holding Lock(): the frame thread takes that lock for every frame, and
        // waiting here with it held would keep the thread from finishing until the wait ran out.
        std::lock_guard<std::mutex> vf(m_viewFinderLock);
        const bool joined = m_viewFinder.Stop(waitMs);
        // The source is forgotten even when the wait ended early, so 0 here means that no view
        // finder is assigned to a source, not that the last frame has surely returned.
        m_viewFinderSource = 0;
        return joined;
    }

    // Everything the callback needs is copied into the task, so the event no longer depends on the
    // registration once it is queued. Unregistering afterwards does not withdraw it.
    void PostEvent(cdEventCallbackFunction cb, cdContext ctx, uint32_t event, uint32_t data,
                   bool withData) {
        // The host gets the address of a local copy, which is valid only during the callback. With
        // withData false it gets a null pointer and length 0, otherwise 4 bytes.
        m_events.Post([cb, ctx, event, data, withData] {
            uint32_t copy = data;
            cb(event, withData ? &copy : nullptr, withData ? 4 : 0, ctx);
        });
    }

    // Queues the event for every registration, whichever source it belongs to. Nothing is called
    // from here: the callbacks run later on the event thread, outside this lock. Before CDStartSDK
    // or after the last CDFinishSDK the event is dropped.
    void PostToAll(uint32_t event, uint32_t data, bool withData) {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (!m_started) return;
        for (auto& [cookie, r] : m_registrations)
            if (r.callback) PostEvent(r.callback, r.context, event, data, withData);
    }

    // Announces the loss without data. Open sources stay in the table, where Check answers for
    // them with the unplugged error until the host closes them.
    void OnUnplug() override { PostToAll(cdEVENT_CAMERA_LOST, 0, false); }
    // A returning camera raises no event; the host finds it by starting a new device enumeration.
    void OnPlug() override {}
    // The first parameter travels as the 4 bytes of event data. The result is 0 once the SDK is
    // started, also when no callback is registered.
    uint32_t TriggerEvent(uint32_t event, uint32_t p1, uint32_t /*p2*/) override {
        {
            // The start is tested here because PostToAll drops the event silently and could not
            // report the error.
            std::lock_guard<std::recursive_mutex> lock(Lock());
            if (!m_started) return cdINVALID_FN_CALL;
        }
        PostToAll(event, p1, true);
        return 0;
    }
    // The event data is the id of the property, so a change of the shutter value arrives with
    // 0xCD000003. The host has to read the new value itself.
    void OnPropertySet(uint32_t id) override { PostToAll(cdEVENT_PROPERTY_CHANGED, id, true); }

    // Counts CDStartSDK calls not yet matched by CDFinishSDK. The tables are cleared only when it
    // falls back to 0.
    int m_started = 0;
    std::map<uint32_t, Source> m_sources;
    // Each kind of handle counts from a base of its own: 0x00D00001 for sources, 0x00E00001 for
    // enumerations, 0x00A00001 for streams. The kinds can be told apart in the call log, and a
    // handle of one kind is not found in the table of another.
    uint32_t m_nextSource = 0x00D00001;
    std::map<uint32_t, Enumeration> m_enums;
    uint32_t m_nextEnum = 0x00E00001;
    std::map<uint32_t, Stream> m_streams;
    uint32_t m_nextStream = 0x00A00001;
    std::map<uint32_t, Registration> m_registrations;
    // Cookies start at 1, so 0 is not the first cookie handed out.
    uint32_t m_nextCookie = 1;
    TaskThread m_events;
    // Guards starting and stopping the frame thread. It is separate from Lock() so that a stop can
    // wait for a frame that itself needs Lock().
    std::mutex m_viewFinderLock;
    // One view finder serves the whole SDK. Starting it for a second source ends the one that was
    // running.
    FrameThread m_viewFinder;
    uint32_t m_viewFinderSource = 0;
};

Cdsdk& Sdk() {
    static Cdsdk* sdk = [] {
        auto* s = new Cdsdk;
        VirtualCamera::Get().Setup("CDSDK",
                                   std::vector<PropertyDef>(std::begin(kProperties),
                                                            std::end(kProperties)),
                                   kDefaultCamera, s);
        AtUnload([s] { delete s; });
        return s;
    }();
    return *sdk;
}

template <class H>
std::string HandleText(H h) {
    // The log shows a handle by its id and an empty handle as "null", so both can be read without
    // an address.
    return h ? Hex(Cdsdk::Id(h)) : "null";
}

// The families of value enumerations, one per property with its own calls.
cdError GetValue(const char* name, cdHSource source, uint32_t id, cdUInt16* outValue) {
    // The value calls follow one pattern: log the arguments, reserve a place for the result, let a
    // fault end the call, test the pointers, then take the lock and check the source. Every exit
    // goes through Finish or FinishFault, which supply the return code.
    Cdsdk& s = Sdk();
    SimCall c(name);
    c << HandleText(source);
    size_t out = c.Out();
    // The fault comes before the pointer tests and the lock, so a faulted call changes no SDK
    // state and writes no output.
    if (c.Faulted()) return c.FinishFault();
    if (!outValue) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    // This form relies on cdOK being zero: any other code enters the branch and is returned as it
    // is.
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    Property* p = s.Camera().Find(id);
    // A property that is missing and one that is marked unsupported look the same to the host.
    if (!p || !p->supported) return c.Finish(cdNOT_SUPPORTED);
    *outValue = static_cast<cdUInt16>(p->value);
    c.SetOut(out, Hex(*outValue));
    return c.Finish(cdOK);
}

// Writes a property after the same checks as GetValue. The new value must pass Accepts; a refused
// one leaves the old value and raises no event.
cdError SetValue(const char* name, cdHSource source, uint32_t id, cdUInt16 value) {
    Cdsdk& s = Sdk();
    SimCall c(name);
    c << HandleText(source) << Hex(value);
    if (c.Faulted()) return c.FinishFault();
    // Carries the outcome out of the locked block. Setting AvValue to 0x20 when it is already 0x20
    // succeeds but counts as no change.
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (cdError rc = s.Check(source, false)) return c.Finish(rc);
        Property* p = s.Camera().Find(id);
        if (!p || !p->supported) return c.Finish(cdNOT_SUPPORTED);
        if (!p->Accepts(value)) return c.Finish(cdINVALID_PARAMETER);
        changed = p->value != value;
        p->value = value;
    }
    // Done after the lock is released, and only for a real change. TvValue going from 0x60 to 0x70
    // posts cdEVENT_PROPERTY_CHANGED with the id 0xCD000003.
    if (changed) s.OnPropertySet(id);
    return c.Finish(cdOK);
}

// Starts an enumeration of the values that the property offers, copied at this moment. A property
// without a list gives a valid but empty enumeration, whose first Next returns cdENUM_NA.
cdError ResetValues(const char* name, const char* family, cdHSource source, uint32_t id,
                    cdHEnum* outEnum) {
    Cdsdk& s = Sdk();
    SimCall c(name);
    c << HandleText(source);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outEnum) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    Property* p = s.Camera().Find(id);
    if (!p || !p->supported) return c.Finish(cdNOT_SUPPORTED);
    *outEnum = s.NewEnum(family, Cdsdk::Id(source), p->hasList ? p->offered : std::vector<uint32_t>{});
    c.SetOut(out, HandleText(*outEnum));
    return c.Finish(cdOK);
}

// The shared step of the Next calls: it hands out one item and moves the position on. The mask
// cuts the item to the width the host expects; callers whose items need all 32 bits must pass
// 0xFFFFFFFF, since the default keeps only the low 16.
cdError NextValue(const char* name, const char* family, cdHEnum enumeration, uint32_t* value,
                  uint32_t mask = 0xFFFF) {
    Cdsdk& s = Sdk();
    SimCall c(name);
    c << HandleText(enumeration);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    // Tested before the position moves, so a call with a null pointer does not skip an item.
    if (!value) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Enumeration* e = s.FindEnum(enumeration, family);
    if (!e) return c.Finish(cdINVALID_HANDLE);
    // The position stays at the end, so further calls keep returning cdENUM_NA until the host
    // starts a new enumeration.
    if (e->next >= e->items.size()) return c.Finish(cdENUM_NA);
    *value = e->items[e->next++] & mask;
    c.SetOut(out, Hex(*value));
    return c.Finish(cdOK);
}

cdError NextU16(const char* name, const char* family, cdHEnum enumeration, cdUInt16* outValue) {
    // The null pointer is passed on so that the call is still logged and gets its error from the
    // usual place.
    if (!outValue) return NextValue(name, family, enumeration, nullptr);
    uint32_t v = 0;
    cdError rc = NextValue(name, family, enumeration, &v);
    // The host's variable is written only on success; at the end of the list it keeps its former
    // value.
    if (CdSucceeded(rc)) *outValue = static_cast<cdUInt16>(v);
    return rc;
}

// Ends an enumeration whose family matches. A second release of the same handle gives
// cdINVALID_HANDLE. The source is not checked, so the host can still release its enumerations
// after the camera has gone.
cdError ReleaseEnum(const char* name, const char* family, cdHEnum enumeration) {
    Cdsdk& s = Sdk();
    SimCall c(name);
    c << HandleText(enumeration);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (!s.FindEnum(enumeration, family)) return c.Finish(cdINVALID_HANDLE);
    s.m_enums.erase(Cdsdk::Id(enumeration));
    return c.Finish(cdOK);
}

}  // namespace

// Called for its side effect: the first use of Sdk() sets up the camera, so it exists even before
// the host has made any CDSDK call.
void zrvsim::EnsureSdkSetup() { Sdk(); }

// Writes the five exports of a property that has a single 16-bit value. The # operator turns the
// export names into the names used in the log, and the id into the family. A handle made for
// "kAvValue" is thus refused by the Next call of "kTvValue".
#define ZRV_CD_VALUE_FAMILY(Get, Set, Reset, Next, Release, id)                                  \
    ZRVSIM_EXPORT cdError CDAPI Get(cdHSource source, cdUInt16* outValue) {                     \
        return GetValue(#Get, source, id, outValue);                                            \
    }                                                                                           \
    ZRVSIM_EXPORT cdError CDAPI Set(cdHSource source, cdUInt16 value) {                         \
        return SetValue(#Set, source, id, value);                                               \
    }                                                                                           \
    ZRVSIM_EXPORT cdError CDAPI Reset(cdHSource source, cdHEnum* outEnum) {                     \
        return ResetValues(#Reset, #id, source, id, outEnum);                                   \
    }                                                                                           \
    ZRVSIM_EXPORT cdError CDAPI Next(cdHEnum enumeration, cdUInt16* outValue) {                 \
        return NextU16(#Next, #id, enumeration, outValue);                                      \
    }                                                                                           \
    ZRVSIM_EXPORT cdError CDAPI Release(cdHEnum enumeration) {                                  \
        return ReleaseEnum(#Release, #id, enumeration);                                         \
    }

// The arguments go by position: Get, Set, Reset, Next, Release, then the id. Flash and image
// format are written out further down because their calls carry two numbers.
ZRV_CD_VALUE_FAMILY(CDGetShootingMode, CDSetShootingMode, CDEnumShootingModeReset,
                    CDEnumShootingModeNext, CDEnumShootingModeRelease, kShootingMode)
ZRV_CD_VALUE_FAMILY(CDGetAvValue, CDSetAvValue, CDEnumAvValueReset, CDEnumAvValueNext,
                    CDEnumAvValueRelease, kAvValue)
ZRV_CD_VALUE_FAMILY(CDGetTvValue, CDSetTvValue, CDEnumTvValueReset, CDEnumTvValueNext,
                    CDEnumTvValueRelease, kTvValue)
ZRV_CD_VALUE_FAMILY(CDGetWBSetting, CDSetWBSetting, CDEnumWBSettingReset, CDEnumWBSettingNext,
                    CDEnumWBSettingRelease, kWhiteBalance)
ZRV_CD_VALUE_FAMILY(CDGetAFDistanceSetting, CDSetAFDistanceSetting, CDEnumAFDistanceSettingReset,
                    CDEnumAFDistanceSettingNext, CDEnumAFDistanceSettingRelease, kAFDistance)
ZRV_CD_VALUE_FAMILY(CDGetExposureComp, CDSetExposureComp, CDEnumExposureCompReset,
                    CDEnumExposureCompNext, CDEnumExposureCompRelease, kExposureComp)

ZRVSIM_EXPORT cdError CDAPI CDStartSDK(cdVersionInfo* version, cdUInt32 option) {
    Cdsdk& s = Sdk();
    SimCall c("CDStartSDK");
    c << (version ? "{" + Dec(version->Size) + ", " + Dec(version->MajorVersion) + "}" : "null")
      << Hex(option);
    if (c.Faulted()) return c.FinishFault();
    if (!version) return c.Finish(cdINVALID_POINTER);
    // The host must fill in Size before the call; a record of another size is refused before its
    // version is looked at.
    if (version->Size != sizeof(cdVersionInfo)) return c.Finish(cdINVALID_PARAMETER);
    // Only the major version has to match.
    if (version->MajorVersion != cdSDK_MAJOR_VERSION) return c.Finish(cdINCOMPATIBLE_VERSION);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    // Starts nest: after two successful starts, the first CDFinishSDK only lowers the count and
    // the second one shuts down.
    ++s.m_started;  // the event thread starts with the first event
    return c.Finish(cdOK);
}

// Counts down the starts and, on the last one, stops both threads before it clears the tables. An
// extra call without a matching start returns cdINVALID_FN_CALL.
ZRVSIM_EXPORT cdError CDAPI CDFinishSDK(void) {
    Cdsdk& s = Sdk();
    SimCall c("CDFinishSDK");
    if (c.Faulted()) return c.FinishFault();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (s.m_started == 0) return c.Finish(cdINVALID_FN_CALL);
        if (--s.m_started > 0) return c.Finish(cdOK);
    }
    // Both threads are stopped with the lock released, because a frame, or a callback that calls
    // back into the SDK, may need that lock to finish. The start count is already 0, so Check
    // refuses new calls on sources meanwhile.
    s.StopViewFinder();
    s.m_events.Stop();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    // The id counters are not reset, so handles kept from this session are not found after a later
    // start.
    s.m_sources.clear();
    s.m_enums.clear();
    s.m_streams.clear();
    s.m_registrations.clear();
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumDeviceReset(cdUInt32 option, cdHEnum* outEnum) {
    Cdsdk& s = Sdk();
    SimCall c("CDEnumDeviceReset");
    c << Hex(option);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outEnum) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (!s.m_started) return c.Finish(cdINVALID_FN_CALL);
    // The list holds one entry when a camera is attached and none otherwise. An absent camera is
    // therefore no error here: the count is 0 and the first Next returns cdENUM_NA.
    std::vector<uint32_t> devices;
    if (s.Camera().Attached()) devices.push_back(s.Camera().Generation());
    *outEnum = s.NewEnum("devices", 0, devices);
    c.SetOut(out, HandleText(*outEnum));
    return c.Finish(cdOK);
}

// Counts the whole list, not what is left of it, so the result does not depend on how many devices
// have been read.
ZRVSIM_EXPORT cdError CDAPI CDGetDeviceCount(cdHEnum enumeration, cdUInt32* outCount) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetDeviceCount");
    c << HandleText(enumeration);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outCount) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Enumeration* e = s.FindEnum(enumeration, "devices");
    if (!e) return c.Finish(cdINVALID_HANDLE);
    *outCount = static_cast<cdUInt32>(e->items.size());
    c.SetOut(out, Dec(*outCount));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumDeviceNext(cdHEnum enumeration, cdSourceInfo* outSource) {
    Cdsdk& s = Sdk();
    SimCall c("CDEnumDeviceNext");
    c << HandleText(enumeration);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outSource) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Enumeration* e = s.FindEnum(enumeration, "devices");
    if (!e) return c.Finish(cdINVALID_HANDLE);
    if (e->next >= e->items.size()) return c.Finish(cdENUM_NA);
    // The stored item only marks that there is a device; name and port are filled in from the
    // camera's settings at the time of this call.
    ++e->next;
    memset(outSource, 0, sizeof *outSource);
    outSource->Size = sizeof *outSource;
    // snprintf cuts a model name that is too long for the field and still terminates it.
    snprintf(outSource->Name, sizeof outSource->Name, "%s", s.Camera().Config().model.c_str());
    snprintf(outSource->PortName, sizeof outSource->PortName, "USB:ZRVSIM");
    outSource->PortType = 1;
    c.SetOut(out, "{" + Quote(outSource->Name) + "}");
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumDeviceRelease(cdHEnum enumeration) {
    return ReleaseEnum("CDEnumDeviceRelease", "devices", enumeration);
}

ZRVSIM_EXPORT cdError CDAPI CDOpenSource(const cdSourceInfo* source, cdHSource* outSource) {
    Cdsdk& s = Sdk();
    SimCall c("CDOpenSource");
    c << (source ? "{" + Quote(source->Name) + "}" : "null");
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    // The record must be given, but its content is only logged: whatever name it holds, the one
    // attached camera is opened.
    if (!source || !outSource) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (!s.m_started) return c.Finish(cdINVALID_FN_CALL);
    if (!s.Camera().Attached()) return c.Finish(s.Camera().Config().unpluggedError);
    Source src;
    // Ties the source to the camera as it is now; Check compares this number on each later call.
    src.generation = s.Camera().Generation();
    uint32_t id = s.m_nextSource++;
    s.m_sources[id] = src;
    *outSource = Cdsdk::Handle<cdHSource>(id);
    c.SetOut(out, HandleText(*outSource));
    return c.Finish(cdOK);
}

// The handle is looked up directly and not through Check, so the host can close a source whose
// camera has been unplugged. The view finder is stopped first, then the source and its callbacks
// are removed.
ZRVSIM_EXPORT cdError CDAPI CDCloseSource(cdHSource source) {
    Cdsdk& s = Sdk();
    SimCall c("CDCloseSource");
    c << HandleText(source);
    if (c.Faulted()) return c.FinishFault();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (s.m_sources.find(Cdsdk::Id(source)) == s.m_sources.end())
            return c.Finish(cdINVALID_HANDLE);
    }
    // Stopped between the two locked blocks, as the frame thread needs the lock to end. A view
    // finder that belongs to another source keeps running.
    if (s.m_viewFinderSource == Cdsdk::Id(source)) s.StopViewFinder();
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        s.m_sources.erase(Cdsdk::Id(source));
        for (auto it = s.m_registrations.begin(); it != s.m_registrations.end();)
            it = it->second.source == Cdsdk::Id(source) ? s.m_registrations.erase(it) : std::next(it);
        // The event queue is shared by all sources, so it may be stopped only when none is left;
        // stopping it earlier would drop events meant for the others.
        last = s.m_sources.empty();
    }
    if (last) s.m_events.Stop();  // events still queued for the closed source are dropped
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDLockUI(cdHSource source) {
    Cdsdk& s = Sdk();
    SimCall c("CDLockUI");
    c << HandleText(source);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Source* src = nullptr;
    if (cdError rc = s.Check(source, false, &src)) return c.Finish(rc);
    // Locks are only counted. No other call is refused because of them.
    ++src->uiLocks;
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDUnlockUI(cdHSource source) {
    Cdsdk& s = Sdk();
    SimCall c("CDUnlockUI");
    c << HandleText(source);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Source* src = nullptr;
    if (cdError rc = s.Check(source, false, &src)) return c.Finish(rc);
    // Surplus unlocks are accepted and leave the count at 0, so they do not cancel a later lock.
    src->uiLocks = std::max(0, src->uiLocks - 1);
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDRegisterEventCallbackFunction(cdHSource source,
                                                            cdEventCallbackFunction callback,
                                                            cdContext context,
                                                            cdHandle* outCookie) {
    Cdsdk& s = Sdk();
    SimCall c("CDRegisterEventCallbackFunction");
    c << HandleText(source) << Fn(reinterpret_cast<const void*>(callback))
      << Hex(static_cast<uint32_t>(context));
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!callback || !outCookie) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    // The cookie is the key of the registration. The same callback may be registered twice; it
    // then has two cookies and gets each event twice.
    cdHandle cookie = s.m_nextCookie++;
    s.m_registrations[cookie] = Registration{Cdsdk::Id(source), callback, context};
    *outCookie = cookie;
    c.SetOut(out, Hex(cookie));
    return c.Finish(cdOK);
}

// Works without Check, so a callback can also be removed after the camera has gone.
ZRVSIM_EXPORT cdError CDAPI CDUnregisterEventCallbackFunction(cdHSource source, cdHandle cookie) {
    Cdsdk& s = Sdk();
    SimCall c("CDUnregisterEventCallbackFunction");
    c << HandleText(source) << Hex(cookie);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    auto it = s.m_registrations.find(cookie);
    // A cookie that belongs to another source is refused like an unknown one, and that
    // registration stays in place.
    if (it == s.m_registrations.end() || it->second.source != Cdsdk::Id(source))
        return c.Finish(cdINVALID_HANDLE);
    s.m_registrations.erase(it);
    return c.Finish(cdOK);
}

// Lists a single memory card under the fixed id 0x00F00001, which CDGetVolumeInfo expects. The two
// places must keep the same number.
ZRVSIM_EXPORT cdError CDAPI CDEnumVolumeReset(cdHSource source, cdHEnum* outEnum) {
    Cdsdk& s = Sdk();
    SimCall c("CDEnumVolumeReset");
    c << HandleText(source);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outEnum) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    *outEnum = s.NewEnum("volumes", Cdsdk::Id(source), {0x00F00001});
    c.SetOut(out, HandleText(*outEnum));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumVolumeNext(cdHEnum enumeration, cdHVolume* outVolume) {
    if (!outVolume) return NextValue("CDEnumVolumeNext", "volumes", enumeration, nullptr);
    uint32_t v = 0;
    // The full mask is needed: the default would cut the volume id 0x00F00001 to 1, and
    // CDGetVolumeInfo would refuse the handle.
    cdError rc = NextValue("CDEnumVolumeNext", "volumes", enumeration, &v, 0xFFFFFFFF);
    if (CdSucceeded(rc)) *outVolume = Cdsdk::Handle<cdHVolume>(v);
    return rc;
}

ZRVSIM_EXPORT cdError CDAPI CDGetVolumeInfo(cdHVolume volume, cdVolumeInfo* outInfo) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetVolumeInfo");
    c << HandleText(volume);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outInfo) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (Cdsdk::Id(volume) != 0x00F00001) return c.Finish(cdINVALID_HANDLE);
    // A volume handle names no source, so Check cannot be used and the camera is tested directly.
    if (!s.Camera().Attached()) return c.Finish(s.Camera().Config().unpluggedError);
    memset(outInfo, 0, sizeof *outInfo);
    snprintf(outInfo->Name, sizeof outInfo->Name, "CF");
    outInfo->Capacity = s.Camera().Config().capacity;
    outInfo->FreeSpace = s.Camera().Config().freeSpace;
    c.SetOut(out, "{" + Dec(outInfo->Capacity) + ", " + Dec(outInfo->FreeSpace) + "}");
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumVolumeRelease(cdHEnum enumeration) {
    return ReleaseEnum("CDEnumVolumeRelease", "volumes", enumeration);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumDevicePropertyReset(cdHSource source, cdUInt32 option,
                                                      cdHEnum* outEnum) {
    Cdsdk& s = Sdk();
    SimCall c("CDEnumDevicePropertyReset");
    c << HandleText(source) << Hex(option);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outEnum) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    *outEnum = s.NewEnum("device properties", Cdsdk::Id(source),
                         {cdDEVICE_PROP_MODEL_NAME, cdDEVICE_PROP_FIRMWARE_VERSION,
                          cdDEVICE_PROP_CAPABILITIES});
    c.SetOut(out, HandleText(*outEnum));
    return c.Finish(cdOK);
}

// Reads one device property into the host's buffer. On entry size holds the room in bytes, on
// success the bytes written; on an error it is left as it was.
ZRVSIM_EXPORT cdError CDAPI CDGetDevicePropertyData(cdHSource source, cdUInt32 propertyId,
                                                    cdUInt32* size, void* buffer,
                                                    cdUInt32 option) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetDevicePropertyData", propertyId);
    c << HandleText(source) << Hex(propertyId) << (size ? Dec(*size) : "null");
    size_t out = c.Out();
    c << Hex(option);
    if (c.Faulted()) return c.FinishFault();
    // Both pointers are required, so the needed length cannot be asked for with a null buffer.
    if (!size || !buffer) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    const CameraConfig& cfg = s.Camera().Config();
    if (propertyId == cdDEVICE_PROP_MODEL_NAME) {
        // The terminator counts: "Canon PowerShot S80" has 19 characters and needs a buffer of 20
        // bytes, and 20 is what size reports afterwards.
        if (*size < cfg.model.size() + 1) return c.Finish(cdINVALID_LENGTH);
        memcpy(buffer, cfg.model.c_str(), cfg.model.size() + 1);
        *size = static_cast<cdUInt32>(cfg.model.size() + 1);
        c.SetOut(out, Quote(cfg.model.c_str()));
        return c.Finish(cdOK);
    }
    uint32_t v = 0;
    if (propertyId == cdDEVICE_PROP_FIRMWARE_VERSION)
        v = cfg.firmwareCode;
    else if (propertyId == cdDEVICE_PROP_CAPABILITIES)
        v = cfg.capabilities;
    else
        return c.Finish(cdNOT_SUPPORTED);
    // The two numeric properties are 4 bytes wide. A larger buffer is accepted, and only its first
    // 4 bytes are written.
    if (*size < 4) return c.Finish(cdINVALID_LENGTH);
    memcpy(buffer, &v, 4);
    *size = 4;
    c.SetOut(out, Hex(v));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumDevicePropertyRelease(cdHEnum enumeration) {
    return ReleaseEnum("CDEnumDevicePropertyRelease", "device properties", enumeration);
}

// Opens the way to the calls that need release control, such as CDRelease and CDStartViewfinder.
// The callback may be null; CDRelease then posts no notice. Calling it again replaces the callback
// and its context.
ZRVSIM_EXPORT cdError CDAPI CDEnterReleaseControl(cdHSource source,
                                                  cdReleaseEventCallbackFunction callback,
                                                  cdContext context) {
    Cdsdk& s = Sdk();
    SimCall c("CDEnterReleaseControl");
    c << HandleText(source) << Fn(reinterpret_cast<const void*>(callback))
      << Hex(static_cast<uint32_t>(context));
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Source* src = nullptr;
    if (cdError rc = s.Check(source, false, &src)) return c.Finish(rc);
    // A camera text without this capability bit makes the call fail, which lets a host be tried
    // against a camera that cannot be released remotely.
    if (!(s.Camera().Config().capabilities & cdCAPABILITY_REMOTE_RELEASE))
        return c.Finish(cdNOT_SUPPORTED);
    src->releaseControl = true;
    src->releaseCallback = callback;
    src->releaseContext = context;
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDExitReleaseControl(cdHSource source) {
    Cdsdk& s = Sdk();
    SimCall c("CDExitReleaseControl");
    c << HandleText(source);
    if (c.Faulted()) return c.FinishFault();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        Source* src = nullptr;
        if (cdError rc = s.Check(source, false, &src)) return c.Finish(rc);
        // The flag goes down before the view finder is stopped, so no new one can be started for
        // this source in between. Pictures not yet fetched are lost.
        src->releaseControl = false;
        src->releaseCallback = nullptr;
        src->pending.clear();
    }
    if (s.m_viewFinderSource == Cdsdk::Id(source)) s.StopViewFinder();
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDSelectReleaseDataKind(cdHSource source, cdUInt32 kind) {
    Cdsdk& s = Sdk();
    SimCall c("CDSelectReleaseDataKind");
    c << HandleText(source) << Hex(kind);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Source* src = nullptr;
    if (cdError rc = s.Check(source, true, &src)) return c.Finish(rc);
    // Kinds from 1 up to cdREL_KIND_BOTH are accepted.
    if (kind == 0 || kind > cdREL_KIND_BOTH) return c.Finish(cdINVALID_PARAMETER);
    src->dataKind = kind;
    return c.Finish(cdOK);
}

// Takes a picture in three steps: choose the still under the lock, build the JPEG without it, then
// take the lock again to store the result and queue the notices. The picture is ready when the
// call returns, whatever synchronous says; that argument is only logged.
ZRVSIM_EXPORT cdError CDAPI CDRelease(cdHSource source, cdBool synchronous,
                                      cdProgressCallbackFunction callback, cdContext context,
                                      cdUInt32 option, cdUInt32* outItems) {
    Cdsdk& s = Sdk();
    SimCall c("CDRelease");
    c << HandleText(source) << Dec(synchronous) << Fn(reinterpret_cast<const void*>(callback))
      << Hex(static_cast<uint32_t>(context)) << Hex(option);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outItems) return c.Finish(cdINVALID_POINTER);
    size_t picture = 0;
    uint32_t items = 1;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (cdError rc = s.Check(source, true)) return c.Finish(rc);
        picture = s.Camera().CurrentStillPicture();
        items = s.Camera().Config().releaseItems;
    }
    // Progress is reported on the caller's thread with the lock released, so the callback does not
    // hold up other threads that use the SDK.
    if (callback) callback(0, 0, context);
    std::vector<uint8_t> jpeg = s.Camera().StillJpeg(picture);
    if (callback) callback(100, 0, context);
    cdReleaseEventCallbackFunction notice = nullptr;
    cdContext noticeContext = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        Source* src = nullptr;
        // Checked a second time because the lock was free while the JPEG was made. The camera may
        // have been unplugged, the source closed or release control left since then; in that case
        // nothing is stored.
        if (cdError rc = s.Check(source, true, &src)) return c.Finish(rc);
        // Replaces whatever was left of the previous release. With a releaseItems of 2 the same
        // picture is queued twice and has to be fetched twice.
        src->pending.assign(items, jpeg);
        src->fetched = 0;
        s.Camera().NextShot();
        s.Camera().AdvanceStillPicture();
        notice = src->releaseCallback;
        noticeContext = src->releaseContext;
        if (notice) {
            // Both notices go in one task, so the shutter notice comes before the data notice with
            // no other event between them. The item count is a local copy, valid only during the
            // callback. The notices may arrive before CDRelease has returned.
            s.m_events.Post([notice, noticeContext, items] {
                notice(cdRELEASE_EVENT_SHUTTER, nullptr, 0, noticeContext);
                uint32_t n = items;
                notice(cdRELEASE_EVENT_DATA_READY, &n, 4, noticeContext);
            });
        }
    }
    *outItems = items;
    c.SetOut(out, Dec(items));
    return c.Finish(cdOK);
}

// Moves the oldest pending picture into the host's memory stream. The host calls it once for each
// item that CDRelease reported; a further call returns cdINVALID_FN_CALL.
ZRVSIM_EXPORT cdError CDAPI CDGetReleasedData(cdHSource source,
                                              cdProgressCallbackFunction callback,
                                              cdContext context, cdUInt32 option,
                                              cdReleaseImageInfo* outInfo,
                                              cdStgMedium* destination) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetReleasedData");
    c << HandleText(source) << Fn(reinterpret_cast<const void*>(callback))
      << Hex(static_cast<uint32_t>(context)) << Hex(option) << Ptr(outInfo)
      << (destination ? "{" + Dec(destination->Type) + ", " + HandleText(destination->Stream) + "}"
                      : "null");
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!destination) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Source* src = nullptr;
    if (cdError rc = s.Check(source, true, &src)) return c.Finish(rc);
    if (destination->Type != cdMEDIUM_MEMORY_STREAM) return c.Finish(cdINVALID_PARAMETER);
    auto st = s.m_streams.find(Cdsdk::Id(destination->Stream));
    // The stream, its type and the queue are tested before an item is taken, so these errors leave
    // the pending pictures untouched.
    if (st == s.m_streams.end()) return c.Finish(cdINVALID_HANDLE);
    if (src->pending.empty()) return c.Finish(cdINVALID_FN_CALL);
    // From here on the item counts as fetched, whatever code the call returns.
    std::vector<uint8_t> item = std::move(src->pending.front());
    src->pending.erase(src->pending.begin());
    uint32_t sequence = ++src->fetched;
    const StillConfig& still = s.Camera().Config().still;
    cdError rc = cdOK;
    size_t n = item.size();
    // Simulates a broken transfer. With cutAt at 40, an item of 200000 bytes delivers 80000 and
    // the call returns cutError. With 0, or with 100 and more, the picture is delivered whole.
    if (still.cutAt > 0 && still.cutAt < 100) {
        n = item.size() * still.cutAt / 100;
        rc = still.cutError;
    }
    if (n > st->second.maximum) return c.Finish(cdSTREAM_WRITE_ERROR);
    // Earlier content of the stream is replaced, and a pointer obtained from CDGetStreamInfo
    // before this call may no longer be valid.
    st->second.data.assign(item.begin(), item.begin() + n);
    if (outInfo) {
        memset(outInfo, 0, sizeof *outInfo);
        outInfo->SequenceId = sequence;
        outInfo->Format = 1;
        // Reports the full size even when the transfer was cut, so the host can notice the
        // difference from the size of the stream.
        outInfo->DataSize = static_cast<cdUInt32>(item.size());
        // The first item of each release is IMG_0001.JPG, the second IMG_0002.JPG; the numbering
        // starts again with the next release.
        snprintf(outInfo->FileName, sizeof outInfo->FileName, "IMG_%04u.JPG", sequence);
    }
    c.SetOut(out, Dec(n) + " bytes");
    return c.Finish(rc);
}

ZRVSIM_EXPORT cdError CDAPI CDCreateMemStream(cdUInt32 initialSize, cdUInt32 maximumSize,
                                              cdHStream* outStream) {
    Cdsdk& s = Sdk();
    SimCall c("CDCreateMemStream");
    c << Dec(initialSize) << Dec(maximumSize);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outStream) return c.Finish(cdINVALID_POINTER);
    if (initialSize > maximumSize) return c.Finish(cdINVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    uint32_t id = s.m_nextStream++;
    Stream st;
    st.maximum = maximumSize;
    // Only room is set aside. The stream's size stays 0 until a picture is written to it.
    st.data.reserve(initialSize);
    s.m_streams[id] = std::move(st);
    *outStream = Cdsdk::Handle<cdHStream>(id);
    c.SetOut(out, HandleText(*outStream));
    return c.Finish(cdOK);
}

// Gives the host the stream's own memory, not a copy. The pointer holds until the stream is
// written again or destroyed, or the last CDFinishSDK clears the table.
ZRVSIM_EXPORT cdError CDAPI CDGetStreamInfo(cdHStream stream, cdUInt32* outSize, void** outData) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetStreamInfo");
    c << HandleText(stream);
    size_t outBytes = c.Out(), outPointer = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outSize || !outData) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    auto st = s.m_streams.find(Cdsdk::Id(stream));
    if (st == s.m_streams.end()) return c.Finish(cdINVALID_HANDLE);
    // An empty vector without storage may return a null pointer. Reserving one byte gives the host
    // a real address, while the reported size stays 0.
    if (st->second.data.capacity() == 0) st->second.data.reserve(1);
    *outSize = static_cast<cdUInt32>(st->second.data.size());
    *outData = st->second.data.data();
    c.SetOut(outBytes, Dec(*outSize));
    c.SetOut(outPointer, "data");
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDDestroyMemStream(cdHStream stream) {
    Cdsdk& s = Sdk();
    SimCall c("CDDestroyMemStream");
    c << HandleText(stream);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    // erase returns how many entries it removed, so 0 means that the handle was unknown or had
    // already been destroyed.
    if (!s.m_streams.erase(Cdsdk::Id(stream))) return c.Finish(cdINVALID_HANDLE);
    return c.Finish(cdOK);
}

// Checks the request under the camera lock, then replaces any running view finder under the view
// finder's own lock. Frames are made and delivered on the frame thread until the view finder is
// stopped or the camera changes.
ZRVSIM_EXPORT cdError CDAPI CDStartViewfinder(cdHSource source, cdUInt32 option,
                                              cdViewFinderCallbackFunction callback,
                                              cdContext context) {
    Cdsdk& s = Sdk();
    SimCall c("CDStartViewfinder");
    c << HandleText(source) << Hex(option) << Fn(reinterpret_cast<const void*>(callback))
      << Hex(static_cast<uint32_t>(context));
    if (c.Faulted()) return c.FinishFault();
    if (!callback) return c.Finish(cdINVALID_POINTER);
    // The live-view settings are copied here and then into the frame task. A later change of size,
    // rate or quality takes effect only with the next start.
    LiveViewConfig live;
    uint32_t generation = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (cdError rc = s.Check(source, true)) return c.Finish(rc);
        if (!(s.Camera().Config().capabilities & cdCAPABILITY_VIEWFINDER))
            return c.Finish(cdNOT_SUPPORTED);
        if (option != cdVF_OPTION_JPEG) return c.Finish(cdINVALID_PARAMETER);
        live = s.Camera().Config().live;
        generation = s.Camera().Generation();
    }
    std::lock_guard<std::mutex> vf(s.m_viewFinderLock);
    // Ends a view finder that is still running, also one started for another source.
    s.m_viewFinder.Stop();
    s.m_viewFinderSource = Cdsdk::Id(source);
    // The interval is a whole number of milliseconds: a rate of 15 gives 1000 / 15 = 66.
    s.m_viewFinder.Start(1000 / live.rate, [generation, live, context, callback](
                                               uint32_t frame, const std::atomic<bool>& stop) {
        Cdsdk& sdk = Sdk();
        {
            // The lock covers only this test. Building the frame and calling the host happen
            // without it, so a slow callback does not block the other calls.
            std::lock_guard<std::recursive_mutex> lock(sdk.Lock());
            // Returning false ends the frames. A camera that was unplugged, or is of another
            // generation than at the start, stops the view finder this way without a call from the
            // host.
            if (!sdk.Camera().Attached() || sdk.Camera().Generation() != generation) return false;
        }
        std::vector<uint8_t> jpeg = sdk.Camera().LiveFrame(frame, live.width, live.height,
                                                           live.quality);
        // A stop request suppresses the frame and ends the loop; an empty frame without a stop
        // request is skipped and the next one is tried.
        if (stop || jpeg.empty()) return !stop;
        // The frame's memory is freed when this step ends, so the host must copy what it wants to
        // keep.
        callback(jpeg.data(), static_cast<cdUInt32>(jpeg.size()), cdVF_FORMAT_JPEG, context);
        return true;
    });
    return c.Finish(cdOK);
}

// How long ending the view finder waits for a frame still being delivered.
constexpr DWORD kViewFinderJoinMs = 10000;

// Like CDCloseSource it looks the handle up directly, so it also works after an unplug. For a
// source that has no view finder it does nothing and returns cdOK. A host must not hold a lock
// that its frame callback needs while it calls this, since the call waits for that callback.
ZRVSIM_EXPORT cdError CDAPI CDTermViewfinder(cdHSource source) {
    Cdsdk& s = Sdk();
    SimCall c("CDTermViewfinder");
    c << HandleText(source);
    if (c.Faulted()) return c.FinishFault();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (s.m_sources.find(Cdsdk::Id(source)) == s.m_sources.end())
            return c.Finish(cdINVALID_HANDLE);
    }
    if (s.m_viewFinderSource == Cdsdk::Id(source)) {
        // Joins the frame thread as a real SDK may: a frame being delivered is waited for.
        if (!s.StopViewFinder(kViewFinderJoinMs)) c << "frame still being delivered";
    }
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDGetMaximumZoomPos(cdHSource source, cdUInt32* outMaxOptical,
                                                cdUInt32* outMaxDigital) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetMaximumZoomPos");
    c << HandleText(source);
    size_t o1 = c.Out(), o2 = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outMaxOptical || !outMaxDigital) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    *outMaxOptical = s.Camera().Config().zoomMax;
    *outMaxDigital = s.Camera().Config().zoomMaxDigital;
    c.SetOut(o1, Dec(*outMaxOptical));
    c.SetOut(o2, Dec(*outMaxDigital));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDGetZoomPos(cdHSource source, cdUInt32* outPosition) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetZoomPos");
    c << HandleText(source);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outPosition) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    *outPosition = s.Camera().Config().zoom;
    c.SetOut(out, Dec(*outPosition));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDSetZoomPos(cdHSource source, cdUInt32 position) {
    Cdsdk& s = Sdk();
    SimCall c("CDSetZoomPos");
    c << HandleText(source) << Dec(position);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    // The larger of the two maxima is the limit. The default camera has 8 and 32, so positions 0
    // to 32 are accepted and 33 is refused.
    if (position > std::max(s.Camera().Config().zoomMax, s.Camera().Config().zoomMaxDigital))
        return c.Finish(cdINVALID_PARAMETER);
    s.Camera().Config().zoom = position;
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDGetDZoomMagnification(cdHSource source,
                                                    cdURational* outMagnification) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetDZoomMagnification");
    c << HandleText(source);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outMagnification) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    // The fraction comes straight from the camera's settings; it is not worked out from the zoom
    // position.
    outMagnification->Numerator = s.Camera().Config().digitalZoomNumerator;
    outMagnification->Denominator = s.Camera().Config().digitalZoomDenominator;
    c.SetOut(out, Dec(outMagnification->Numerator) + "/" + Dec(outMagnification->Denominator));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDGetFlashSetting(cdHSource source, cdUInt16* outMode,
                                              cdUInt16* outCompensation) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetFlashSetting");
    c << HandleText(source);
    size_t o1 = c.Out(), o2 = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outMode || !outCompensation) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    Property* mode = s.Camera().Find(kFlashMode);
    Property* comp = s.Camera().Find(kFlashComp);
    // Only the flash mode is required. A camera without flash compensation still answers, with
    // 0xFF in its place.
    if (!mode || !mode->supported) return c.Finish(cdNOT_SUPPORTED);
    *outMode = static_cast<cdUInt16>(mode->value);
    *outCompensation = comp && comp->supported ? static_cast<cdUInt16>(comp->value) : 0xFF;
    c.SetOut(o1, Hex(*outMode));
    c.SetOut(o2, Hex(*outCompensation));
    return c.Finish(cdOK);
}

// Sets flash mode and compensation together, where 0xFF means leave this one alone. The pair
// (0xFF, 0x18) keeps the mode and sets the compensation to 0x18.
ZRVSIM_EXPORT cdError CDAPI CDSetFlashSetting(cdHSource source, cdUInt16 mode,
                                              cdUInt16 compensation) {
    Cdsdk& s = Sdk();
    SimCall c("CDSetFlashSetting");
    c << HandleText(source) << Hex(mode) << Hex(compensation);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    Property* m = s.Camera().Find(kFlashMode);
    Property* k = s.Camera().Find(kFlashComp);
    if (!m || !m->supported) return c.Finish(cdNOT_SUPPORTED);
    if (mode != 0xFF && !m->Accepts(mode)) return c.Finish(cdINVALID_PARAMETER);
    // Both numbers are judged before either is stored, so a refused call changes nothing. This
    // test also makes sure that the compensation property exists before it is written below.
    if (compensation != 0xFF && (!k || !k->Accepts(compensation)))
        return c.Finish(cdINVALID_PARAMETER);
    if (mode != 0xFF) m->value = mode;
    if (compensation != 0xFF) k->value = compensation;
    return c.Finish(cdOK);
}

// Lists flash modes only; compensation values are not part of the enumeration. The three flash
// calls must use the same family, "flash".
ZRVSIM_EXPORT cdError CDAPI CDEnumFlashSettingReset(cdHSource source, cdHEnum* outEnum) {
    return ResetValues("CDEnumFlashSettingReset", "flash", source, kFlashMode, outEnum);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumFlashSettingNext(cdHEnum enumeration, cdUInt16* outMode) {
    return NextU16("CDEnumFlashSettingNext", "flash", enumeration, outMode);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumFlashSettingRelease(cdHEnum enumeration) {
    return ReleaseEnum("CDEnumFlashSettingRelease", "flash", enumeration);
}

ZRVSIM_EXPORT cdError CDAPI CDGetImageFormatAttribute(cdHSource source, cdUInt16* outQuality,
                                                      cdUInt16* outSize) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetImageFormatAttribute");
    c << HandleText(source);
    size_t o1 = c.Out(), o2 = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outQuality || !outSize) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    Property* p = s.Camera().Find(kImageFormat);
    // Quality sits in the high half of the value and size in the low half: 0x00020005 is quality
    // 2, size 5.
    if (!p || !p->supported) return c.Finish(cdNOT_SUPPORTED);
    *outQuality = static_cast<cdUInt16>(p->value >> 16);
    *outSize = static_cast<cdUInt16>(p->value);
    c.SetOut(o1, Hex(*outQuality));
    c.SetOut(o2, Hex(*outSize));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDSetImageFormatAttribute(cdHSource source, cdUInt16 quality,
                                                      cdUInt16 size) {
    Cdsdk& s = Sdk();
    SimCall c("CDSetImageFormatAttribute");
    c << HandleText(source) << Hex(quality) << Hex(size);
    if (c.Faulted()) return c.FinishFault();
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    Property* p = s.Camera().Find(kImageFormat);
    if (!p || !p->supported) return c.Finish(cdNOT_SUPPORTED);
    uint32_t v = (uint32_t(quality) << 16) | size;
    // The pair is judged as one value, so quality and size have to be acceptable in combination
    // and not just each alone.
    if (!p->Accepts(v)) return c.Finish(cdINVALID_PARAMETER);
    p->value = v;
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumImageFormatAttributeReset(cdHSource source, cdHEnum* outEnum) {
    return ResetValues("CDEnumImageFormatAttributeReset", "image formats", source, kImageFormat,
                       outEnum);
}

ZRVSIM_EXPORT cdError CDAPI CDGetImageFormatAttributeCount(cdHEnum enumeration,
                                                           cdUInt32* outCount) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetImageFormatAttributeCount");
    c << HandleText(enumeration);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outCount) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    Enumeration* e = s.FindEnum(enumeration, "image formats");
    if (!e) return c.Finish(cdINVALID_HANDLE);
    *outCount = static_cast<cdUInt32>(e->items.size());
    c.SetOut(out, Dec(*outCount));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumImageFormatAttributeNext(cdHEnum enumeration,
                                                           cdImageFormatItem* outItem) {
    if (!outItem)
        return NextValue("CDEnumImageFormatAttributeNext", "image formats", enumeration, nullptr);
    uint32_t v = 0;
    // The full mask keeps the high half. With the default one, 0x00030005 would come back as 5 and
    // the quality would be lost.
    cdError rc = NextValue("CDEnumImageFormatAttributeNext", "image formats", enumeration, &v,
                           0xFFFFFFFF);
    if (CdSucceeded(rc)) {
        outItem->Quality = static_cast<cdUInt16>(v >> 16);
        outItem->Size = static_cast<cdUInt16>(v);
    }
    return rc;
}

ZRVSIM_EXPORT cdError CDAPI CDEnumImageFormatAttributeRelease(cdHEnum enumeration) {
    return ReleaseEnum("CDEnumImageFormatAttributeRelease", "image formats", enumeration);
}

// Lists the ids of the supported release settings. The simulator's own ids, such as kAvValue, are
// left out because hosts reach those properties through their own calls.
ZRVSIM_EXPORT cdError CDAPI CDEnumRelCamSettingReset(cdHSource source, cdHEnum* outEnum) {
    Cdsdk& s = Sdk();
    SimCall c("CDEnumRelCamSettingReset");
    c << HandleText(source);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outEnum) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    std::vector<uint32_t> ids;
    for (auto& [id, p] : s.Camera().Properties())
        if (IsReleaseSetting(id) && p.supported) ids.push_back(id);
    *outEnum = s.NewEnum("release settings", Cdsdk::Id(source), ids);
    c.SetOut(out, HandleText(*outEnum));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumRelCamSettingNext(cdHEnum enumeration,
                                                    cdRelCamSettingElem* outItem) {
    if (!outItem) return NextValue("CDEnumRelCamSettingNext", "release settings", enumeration, nullptr);
    uint32_t id = 0;
    cdError rc = NextValue("CDEnumRelCamSettingNext", "release settings", enumeration, &id,
                           0xFFFFFFFF);
    if (CdSucceeded(rc)) {
        // NextValue has released the lock by now, so it is taken again to describe the setting.
        // Should the property not be found, the host still gets the id, with size 2 and access 3.
        std::lock_guard<std::recursive_mutex> lock(Sdk().Lock());
        Property* p = Sdk().Camera().Find(id);
        memset(outItem, 0, sizeof *outItem);
        outItem->SettingId = id;
        outItem->DataSize = p ? p->def.size : 2;
        // Access is 1 for a read-only setting and 3 for the others.
        outItem->Access = p && p->readOnly ? 1 : 3;
    }
    return rc;
}

ZRVSIM_EXPORT cdError CDAPI CDEnumRelCamSettingRelease(cdHEnum enumeration) {
    return ReleaseEnum("CDEnumRelCamSettingRelease", "release settings", enumeration);
}

namespace {

// Finds a property for the release-setting calls. The id is tested first because Find also knows
// the simulator's own ids: 0xCD000002 exists as a property but gives null here. The caller must
// hold the lock while it uses the result.
Property* ReleaseSetting(Cdsdk& s, uint32_t id) {
    if (!IsReleaseSetting(id)) return nullptr;
    Property* p = s.Camera().Find(id);
    return p && p->supported ? p : nullptr;
}

}  // namespace

ZRVSIM_EXPORT cdError CDAPI CDGetRelCamSettingData(cdHSource source, cdUInt32 settingId,
                                                   cdUInt32 size, void* outValue) {
    Cdsdk& s = Sdk();
    SimCall c("CDGetRelCamSettingData", settingId);
    c << HandleText(source) << Hex(settingId) << Dec(size);
    size_t out = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outValue) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    Property* p = ReleaseSetting(s, settingId);
    if (!p) return c.Finish(cdNOT_SUPPORTED);
    // Reading accepts a buffer larger than the setting, while writing wants the exact size.
    if (size < p->def.size) return c.Finish(cdINVALID_LENGTH);
    // At most 4 bytes are copied, the width of the stored value; the rest of a larger buffer is
    // not touched.
    memcpy(outValue, &p->value, std::min<uint32_t>(size, 4));
    c.SetOut(out, Hex(p->value));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDSetRelCamSettingData(cdHSource source, cdUInt32 settingId,
                                                   cdUInt32 size, const void* value) {
    Cdsdk& s = Sdk();
    SimCall c("CDSetRelCamSettingData", settingId);
    uint32_t v = 0;
    // Read before the checks so that the log shows the value even for a refused call. The number
    // starts at 0, so a 2-byte 0x48 becomes 0x00000048 with no stray upper bytes.
    if (value) memcpy(&v, value, std::min<uint32_t>(size, 4));
    c << HandleText(source) << Hex(settingId) << Dec(size) << (value ? Hex(v) : "null");
    if (c.Faulted()) return c.FinishFault();
    if (!value) return c.Finish(cdINVALID_POINTER);
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Lock());
        if (cdError rc = s.Check(source, false)) return c.Finish(rc);
        Property* p = ReleaseSetting(s, settingId);
        if (!p) return c.Finish(cdNOT_SUPPORTED);
        if (size != p->def.size) return c.Finish(cdINVALID_LENGTH);
        if (!p->Accepts(v)) return c.Finish(cdINVALID_PARAMETER);
        changed = p->value != v;
        p->value = v;
    }
    // Raised after the lock is released and only when the value differs, as in SetValue; the event
    // carries the setting id.
    if (changed) s.OnPropertySet(settingId);
    return c.Finish(cdOK);
}

// Starts an enumeration of the values that a release setting offers. The element size returned
// with it is what the host should pass to CDEnumRelCamSettingDataNext.
ZRVSIM_EXPORT cdError CDAPI CDEnumRelCamSettingDataReset(cdHSource source, cdUInt32 settingId,
                                                         cdHEnum* outEnum,
                                                         cdUInt32* outElementSize) {
    Cdsdk& s = Sdk();
    SimCall c("CDEnumRelCamSettingDataReset", settingId);
    c << HandleText(source) << Hex(settingId);
    size_t o1 = c.Out(), o2 = c.Out();
    if (c.Faulted()) return c.FinishFault();
    if (!outEnum || !outElementSize) return c.Finish(cdINVALID_POINTER);
    std::lock_guard<std::recursive_mutex> lock(s.Lock());
    if (cdError rc = s.Check(source, false)) return c.Finish(rc);
    Property* p = ReleaseSetting(s, settingId);
    if (!p) return c.Finish(cdNOT_SUPPORTED);
    *outEnum = s.NewEnum("release values", Cdsdk::Id(source),
                         p->hasList ? p->offered : std::vector<uint32_t>{});
    *outElementSize = p->def.size;
    c.SetOut(o1, HandleText(*outEnum));
    c.SetOut(o2, Dec(*outElementSize));
    return c.Finish(cdOK);
}

ZRVSIM_EXPORT cdError CDAPI CDEnumRelCamSettingDataNext(cdHEnum enumeration, cdUInt32 size,
                                                        void* outValue) {
    // A size of 0 is handled like a null pointer: the call fails and no item is used up.
    if (!outValue || size == 0)
        return NextValue("CDEnumRelCamSettingDataNext", "release values", enumeration, nullptr);
    uint32_t v = 0;
    // The mask follows the host's size: 1 gives 0xFF and 2 gives (1 << 16) - 1 = 0xFFFF. Sizes
    // from 4 up are handled apart, because shifting a 32-bit number by 32 bits is undefined.
    cdError rc = NextValue("CDEnumRelCamSettingDataNext", "release values", enumeration, &v,
                           size >= 4 ? 0xFFFFFFFF : (1u << (8 * size)) - 1);
    // Bytes beyond the fourth are left as they were, and nothing is written at the end of the
    // list.
    if (CdSucceeded(rc)) memcpy(outValue, &v, std::min<uint32_t>(size, 4));
    return rc;
}

ZRVSIM_EXPORT cdError CDAPI CDEnumRelCamSettingDataRelease(cdHEnum enumeration) {
    return ReleaseEnum("CDEnumRelCamSettingDataRelease", "release values", enumeration);
}
