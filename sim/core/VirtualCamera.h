#pragma once
// The virtual camera behind each simulated SDK: whether a camera is attached, what it is, the
// value and offered values of each property in the SDK's codes, zoom, storage, live-view and
// still settings, and the scene it sees. One per DLL; the SDK facade describes its properties
// and gives the default camera as scenario text, which a scenario file then overrides.

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Pictures.h"
#include "Scenario.h"

namespace zrvsim {

// How the SDK addresses one property.
struct PropertyDef {
    const char* name;  // settings key, or an SDK name for properties the library sets itself
    uint32_t id;       // the SDK's code
    uint8_t size;      // bytes of a value
    bool isSigned;
    uint16_t dataType;  // PTP data type (PRSDK), 0 otherwise
};

struct Property {
    PropertyDef def{};
    bool supported = true;
    bool readOnly = false;
    bool isText = false;
    uint32_t value = 0;  // signed values are kept sign-extended
    std::string text;
    bool hasList = false;  // false: any value is accepted and nothing is offered
    std::vector<uint32_t> offered;
    bool isRange = false;  // range form: offered = {min, max, step}

    bool Accepts(uint32_t v) const;
};

struct LiveViewConfig {
    int width = 960;
    int height = 640;
    int rate = 15;  // frames per second
    int notReadyFrames = 2;
    int movement = 6;  // pixels
    int quality = 80;
};

struct StillConfig {
    int width = 5184;
    int height = 3456;
    int quality = 92;
    uint32_t blockSize = 262144;  // PRSDK transfer blocks, at most what the caller asks for
    uint32_t cutAt = 0;           // percent after which a transfer fails; 0 never
    uint32_t cutError = 0x2007;
    int rawScale = 2;  // the raw file is the still divided by this
};

struct CameraConfig {
    bool present = true;
    std::string model = "Canon Camera";
    uint32_t deviceSubType = 1;
    std::string firmware = "1.0.0";
    uint32_t firmwareCode = 0x01000000;
    uint32_t capabilities = 0x40000004;
    uint64_t capacity = 8000000000ull;
    uint64_t freeSpace = 4000000000ull;
    bool raw = false;
    bool rawFirst = false;
    uint32_t releaseItems = 1;
    uint32_t zoomMax = 9;
    uint32_t zoomMaxDigital = 36;
    uint32_t zoom = 0;
    uint32_t digitalZoomNumerator = 1;
    uint32_t digitalZoomDenominator = 1;
    uint32_t unpluggedError = 0x80;
    // How the camera hangs: 0 upright; 1 turned clockwise, 2 counterclockwise, 3 upside down.
    // Its pictures (live frames, stills, raw files) keep the sensor's width and height and show
    // the scene turned the other way.
    int mounting = 0;
    std::wstring livePicture;
    std::wstring stillPicture;
    LiveViewConfig live;
    StillConfig still;
};

// What the SDK facade does when the control exports change the camera.
class SdkHooks {
public:
    virtual ~SdkHooks() = default;
    virtual void OnUnplug() = 0;
    virtual void OnPlug() = 0;
    // Raises an SDK event as the camera would; returns 0 or an error code.
    virtual uint32_t TriggerEvent(uint32_t event, uint32_t param1, uint32_t param2) = 0;
    // Properties changed by the control exports (the SDK may announce them).
    virtual void OnPropertySet(uint32_t /*id*/) {}
};

class VirtualCamera {
public:
    static VirtualCamera& Get();

    // Called once by the facade, before anything else.
    void Setup(const char* sdkName, std::vector<PropertyDef> defs, const char* defaultScenario,
               SdkHooks* hooks);
    const std::string& SdkName() const { return m_sdkName; }
    SdkHooks* Hooks() const { return m_hooks; }

    // Resets to the default camera, then applies the text; the file named by ZRV_SIM_SCENARIO
    // is applied at Setup. Returns the problems found (unknown keys, bad values), one per item.
    std::vector<std::string> LoadScenario(const std::string& text);
    // One scenario line: "Camera", "Present", "0"; "Properties", "TvValue", "0x70 | 0x60 0x70".
    std::vector<std::string> SetValue(const std::string& section, const std::string& key,
                                      const std::string& value);

    // The state lock. Never held while an SDK callback runs.
    std::recursive_mutex& Lock() { return m_lock; }

    // Under the lock.
    CameraConfig& Config() { return m_config; }
    bool Attached() const { return m_config.present && m_plugged; }
    // Changes each time the camera is unplugged: handles of an older generation are dead.
    uint32_t Generation() const { return m_generation; }
    Property* Find(uint32_t id);
    Property* FindByName(const std::string& name);
    std::map<uint32_t, Property>& Properties() { return m_properties; }
    uint32_t NextShot() { return ++m_shots; }

    // Plugging and unplugging at run time (the hooks are called without the lock).
    void Unplug();
    void Plug();

    Pictures& LiveScene() { return m_live; }
    Pictures& StillScene() { return m_stills; }
    // Encoded still of the given picture of the scene; cached for the last picture and size.
    std::vector<uint8_t> StillJpeg(size_t picture);
    std::vector<uint8_t> RawFile(size_t picture);
    // The files of one shot, the raw file only when `raw`; false when this process has no room
    // for them (the picture is made in the host's address space), which an SDK answers with
    // kNoMemory rather than an exception through its export.
    bool MakeShot(size_t picture, bool raw, std::vector<uint8_t>* jpeg, std::vector<uint8_t>* rawFile);
    static constexpr uint32_t kNoMemory = 0x00000003;  // the same code in every SDK
    std::vector<uint8_t> LiveFrame(uint32_t frame, int width, int height, int quality);
    size_t CurrentStillPicture() const { return m_stillPicture; }
    // How much the lens magnifies at the current zoom position: 1 at 0, 3 at the largest.
    double Magnification() const;
    void AdvanceStillPicture() { ++m_stillPicture; }

private:
    VirtualCamera() = default;
    void ResetLocked();
    void ApplyLocked(const std::vector<ScenarioEntry>& entries, std::vector<std::string>& errors);
    void ApplyOneLocked(const ScenarioEntry& e, std::vector<std::string>& errors);
    void ApplyProperty(const std::string& key, const std::string& value, const std::string& where,
                       std::vector<std::string>& errors);

    std::recursive_mutex m_lock;
    std::string m_sdkName;
    std::vector<PropertyDef> m_defs;
    std::string m_defaultScenario;
    SdkHooks* m_hooks = nullptr;
    CameraConfig m_config;
    std::map<uint32_t, Property> m_properties;
    bool m_plugged = true;
    uint32_t m_generation = 1;
    uint32_t m_shots = 0;
    size_t m_stillPicture = 0;
    Pictures m_live;
    Pictures m_stills;
    std::mutex m_stillCacheLock;
    std::string m_stillCacheKey;
    std::vector<uint8_t> m_stillCache;
    // Live frames repeat after kLiveFrameCycle frames, so a frame is rendered and encoded once
    // and is ready at once afterwards, as a camera's frame buffer is.
    static constexpr uint32_t kLiveFrameCycle = 32;
    std::mutex m_liveCacheLock;
    std::string m_liveCacheKey;
    std::vector<std::vector<uint8_t>> m_liveCache;
};

}  // namespace zrvsim
