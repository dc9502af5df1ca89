#include "VirtualCamera.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "CallLog.h"
#include "Unload.h"

namespace zrvsim {

bool Property::Accepts(uint32_t v) const {
    if (!supported || readOnly) return false;
    if (!hasList) return true;
    if (isRange) {
        if (offered.size() < 2) return true;
        auto asNumber = [this](uint32_t x) -> int64_t {
            return def.isSigned ? int64_t(int32_t(x)) : int64_t(x);
        };
        return asNumber(v) >= asNumber(offered[0]) && asNumber(v) <= asNumber(offered[1]);
    }
    return std::find(offered.begin(), offered.end(), v) != offered.end();
}

VirtualCamera& VirtualCamera::Get() {
    static VirtualCamera* camera = [] {
        auto* made = new VirtualCamera;  // outlives the SDK's threads at unload
        AtUnload([made] { delete made; });
        return made;
    }();
    return *camera;
}

void VirtualCamera::Setup(const char* sdkName, std::vector<PropertyDef> defs,
                          const char* defaultScenario, SdkHooks* hooks) {
    std::string fileText;
    std::wstring file;
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"ZRV_SIM_SCENARIO", path, MAX_PATH) > 0) {
        file = path;
        fileText = ReadTextFile(file);
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_sdkName = sdkName;
    m_defs = std::move(defs);
    m_defaultScenario = defaultScenario;
    m_hooks = hooks;
    std::vector<std::string> errors;
    ResetLocked();
    ApplyLocked(ParseScenario(fileText, &errors), errors);
    for (const std::string& e : errors)
        CallLog::Get().Append("scenario " + Narrow(file) + ": " + e);
}

std::vector<std::string> VirtualCamera::LoadScenario(const std::string& text) {
    std::vector<std::string> errors;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ResetLocked();
    ApplyLocked(ParseScenario(text, &errors), errors);
    return errors;
}

std::vector<std::string> VirtualCamera::SetValue(const std::string& section,
                                                 const std::string& key,
                                                 const std::string& value) {
    std::vector<std::string> errors;
    uint32_t changedId = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        ApplyOneLocked({section, key, value, 0}, errors);
        if (EqualsNoCase(section, "Properties") && errors.empty()) {
            Property* p = FindByName(key);
            if (!p) {
                if (auto id = ParseNumber(key)) p = Find(*id);
            }
            if (p) changedId = p->def.id;
        }
    }
    if (changedId && m_hooks) m_hooks->OnPropertySet(changedId);
    return errors;
}

void VirtualCamera::ResetLocked() {
    m_config = CameraConfig{};
    m_properties.clear();
    for (const PropertyDef& d : m_defs) {
        Property p;
        p.def = d;
        m_properties[d.id] = p;
    }
    m_plugged = true;
    m_stillPicture = 0;
    m_shots = 0;
    CallLog::Get().ClearRules();
    CallLog::Get().SetFile(L"");
    std::vector<std::string> errors;
    ApplyLocked(ParseScenario(m_defaultScenario, &errors), errors);
    for (const std::string& e : errors) CallLog::Get().Append("default camera: " + e);
}

void VirtualCamera::ApplyLocked(const std::vector<ScenarioEntry>& entries,
                                std::vector<std::string>& errors) {
    for (const ScenarioEntry& e : entries) ApplyOneLocked(e, errors);
    m_live.SetSource(m_config.livePicture);
    m_stills.SetSource(m_config.stillPicture.empty() ? m_config.livePicture
                                                     : m_config.stillPicture);
}

namespace {

struct Problem {
    std::vector<std::string>& errors;
    std::string where;
    void operator()(const std::string& what) const { errors.push_back(where + what); }
};

}  // namespace

void VirtualCamera::ApplyOneLocked(const ScenarioEntry& e, std::vector<std::string>& errors) {
    const std::string where =
        (e.line ? "line " + std::to_string(e.line) + ": " : std::string()) + e.section + "." +
        e.key + ": ";
    Problem problem{errors, where};
    auto number = [&](auto& target) {
        auto v = ParseNumber(e.value);
        if (!v) return problem("not a number"), false;
        target = static_cast<std::remove_reference_t<decltype(target)>>(*v);
        return true;
    };
    auto flag = [&](bool& target) {
        uint32_t v = 0;
        if (number(v)) target = v != 0;
    };
    auto bigNumber = [&](uint64_t& target) {
        char* end = nullptr;
        unsigned long long v = strtoull(e.value.c_str(), &end, 0);
        if (e.value.empty() || !end || *end) return problem("not a number");
        target = v;
    };
    const std::string& k = e.key;
    CameraConfig& c = m_config;

    if (EqualsNoCase(e.section, "Camera")) {
        if (EqualsNoCase(k, "Present")) return flag(c.present);
        if (EqualsNoCase(k, "Model")) return void(c.model = e.value);
        if (EqualsNoCase(k, "DeviceSubType")) return void(number(c.deviceSubType));
        if (EqualsNoCase(k, "Firmware")) return void(c.firmware = e.value);
        if (EqualsNoCase(k, "FirmwareCode")) return void(number(c.firmwareCode));
        if (EqualsNoCase(k, "Capabilities")) return void(number(c.capabilities));
        if (EqualsNoCase(k, "Capacity")) return bigNumber(c.capacity);
        if (EqualsNoCase(k, "FreeSpace")) return bigNumber(c.freeSpace);
        if (EqualsNoCase(k, "Raw")) return flag(c.raw);
        if (EqualsNoCase(k, "RawFirst")) return flag(c.rawFirst);
        if (EqualsNoCase(k, "ReleaseItems")) {
            uint32_t n = 0;
            if (number(n)) {
                if (n < 1 || n > 2) return problem("must be 1 or 2");
                c.releaseItems = n;
            }
            return;
        }
        if (EqualsNoCase(k, "ZoomMax")) return void(number(c.zoomMax));
        if (EqualsNoCase(k, "ZoomMaxDigital")) return void(number(c.zoomMaxDigital));
        if (EqualsNoCase(k, "Zoom")) return void(number(c.zoom));
        if (EqualsNoCase(k, "DigitalZoom")) {
            size_t slash = e.value.find('/');
            auto n = ParseNumber(e.value.substr(0, slash));
            auto d = slash == std::string::npos ? std::optional<uint32_t>(1)
                                                 : ParseNumber(e.value.substr(slash + 1));
            if (!n || !d) return problem("not numerator/denominator");
            c.digitalZoomNumerator = *n;
            c.digitalZoomDenominator = *d;
            return;
        }
        if (EqualsNoCase(k, "UnpluggedError")) return void(number(c.unpluggedError));
        if (EqualsNoCase(k, "Mounting")) {
            number(c.mounting);
            if (c.mounting < 0 || c.mounting > 3) {
                c.mounting = 0;
                return problem("not 0 to 3");
            }
            return;
        }
        return problem("unknown key");
    }
    if (EqualsNoCase(e.section, "LiveView")) {
        if (EqualsNoCase(k, "Width")) return void(number(c.live.width));
        if (EqualsNoCase(k, "Height")) return void(number(c.live.height));
        if (EqualsNoCase(k, "Rate")) {
            number(c.live.rate);
            c.live.rate = std::min(100, std::max(1, c.live.rate));
            return;
        }
        if (EqualsNoCase(k, "NotReadyFrames")) return void(number(c.live.notReadyFrames));
        if (EqualsNoCase(k, "Movement")) return void(number(c.live.movement));
        if (EqualsNoCase(k, "Quality")) return void(number(c.live.quality));
        if (EqualsNoCase(k, "Picture")) {
            c.livePicture = Widen(e.value);
            m_live.SetSource(c.livePicture);
            return;
        }
        return problem("unknown key");
    }
    if (EqualsNoCase(e.section, "Still")) {
        if (EqualsNoCase(k, "Width")) return void(number(c.still.width));
        if (EqualsNoCase(k, "Height")) return void(number(c.still.height));
        if (EqualsNoCase(k, "Quality")) return void(number(c.still.quality));
        if (EqualsNoCase(k, "BlockSize")) return void(number(c.still.blockSize));
        if (EqualsNoCase(k, "CutAt")) return void(number(c.still.cutAt));
        if (EqualsNoCase(k, "CutError")) return void(number(c.still.cutError));
        if (EqualsNoCase(k, "RawScale")) {
            number(c.still.rawScale);
            c.still.rawScale = std::max(1, c.still.rawScale);
            return;
        }
        if (EqualsNoCase(k, "Picture")) {
            c.stillPicture = Widen(e.value);
            m_stills.SetSource(c.stillPicture);
            return;
        }
        return problem("unknown key");
    }
    if (EqualsNoCase(e.section, "Properties")) return ApplyProperty(k, e.value, where, errors);
    if (EqualsNoCase(e.section, "Faults") || EqualsNoCase(e.section, "Delays")) {
        bool faults = EqualsNoCase(e.section, "Faults");
        auto name = RuleKey(k);
        if (!name) return problem("not \"Name\" or \"Name:code\"");
        std::string v = Trim(e.value);
        if (v.empty() || EqualsNoCase(v, "none")) {
            faults ? CallLog::Get().ClearFault(*name) : CallLog::Get().ClearDelay(*name);
            return;
        }
        auto rule = ParseCallRule(v);
        if (!rule) return problem("not \"value\", \"value @n\" or \"value @n+\"");
        faults ? CallLog::Get().SetFault(*name, *rule) : CallLog::Get().SetDelay(*name, *rule);
        return;
    }
    if (EqualsNoCase(e.section, "Log")) {
        if (EqualsNoCase(k, "File")) return CallLog::Get().SetFile(Widen(e.value));
        return problem("unknown key");
    }
    problem("unknown section");
}

// "current | offered ...", "current" (any value accepted), "current | min..max[/step]" (range),
// "-" (not supported), "text:..." for text properties. Pairs "q,s" pack into q << 16 | s.
void VirtualCamera::ApplyProperty(const std::string& key, const std::string& value,
                                  const std::string& where, std::vector<std::string>& errors) {
    Property* p = FindByName(key);
    if (!p) {
        auto id = ParseNumber(key);
        if (!id) return errors.push_back(where + "unknown property");
        p = Find(*id);
        if (!p) {
            Property fresh;
            fresh.def = {"", *id, 4, false, 6};
            p = &(m_properties[*id] = fresh);
        }
    }
    std::string v = Trim(value);
    if (v == "-") {
        p->supported = false;
        return;
    }
    p->supported = true;
    if (v.compare(0, 5, "text:") == 0) {
        p->isText = true;
        p->text = Trim(v.substr(5));
        p->hasList = false;
        return;
    }
    auto parseItem = [](const std::string& item) -> std::optional<uint32_t> {
        size_t comma = item.find(',');
        if (comma == std::string::npos) return ParseNumber(item);
        auto q = ParseNumber(item.substr(0, comma));
        auto s = ParseNumber(item.substr(comma + 1));
        if (!q || !s) return std::nullopt;
        return (*q << 16) | (*s & 0xFFFF);
    };
    auto parseItems = [&](const std::string& text) -> std::optional<std::vector<uint32_t>> {
        std::vector<uint32_t> items;
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) ++i;
            size_t j = i;
            while (j < text.size() && !isspace(static_cast<unsigned char>(text[j]))) ++j;
            if (j > i) {
                auto item = parseItem(text.substr(i, j - i));
                if (!item) return std::nullopt;
                items.push_back(*item);
            }
            i = j;
        }
        return items;
    };
    std::string current = v, list;
    size_t bar = v.find('|');
    if (bar != std::string::npos) {
        current = Trim(v.substr(0, bar));
        list = Trim(v.substr(bar + 1));
    }
    auto cur = parseItem(current);
    if (!cur) return errors.push_back(where + "bad current value");
    p->isText = false;
    p->value = *cur;
    p->readOnly = false;
    if (bar == std::string::npos) {
        p->hasList = false;
        p->isRange = false;
        p->offered.clear();
        return;
    }
    size_t dots = list.find("..");
    if (dots != std::string::npos) {
        std::string hi = list.substr(dots + 2);
        uint32_t step = 1;
        size_t slash = hi.find('/');
        if (slash != std::string::npos) {
            auto s = ParseNumber(hi.substr(slash + 1));
            if (!s) return errors.push_back(where + "bad range step");
            step = *s;
            hi = hi.substr(0, slash);
        }
        auto lo = ParseNumber(list.substr(0, dots));
        auto top = ParseNumber(hi);
        if (!lo || !top) return errors.push_back(where + "bad range");
        p->hasList = true;
        p->isRange = true;
        p->offered = {*lo, *top, step};
        return;
    }
    auto items = parseItems(list);
    if (!items) return errors.push_back(where + "bad offered values");
    p->hasList = true;
    p->isRange = false;
    p->offered = *items;
}

Property* VirtualCamera::Find(uint32_t id) {
    auto it = m_properties.find(id);
    return it == m_properties.end() ? nullptr : &it->second;
}

Property* VirtualCamera::FindByName(const std::string& name) {
    for (auto& [id, p] : m_properties)
        if (p.def.name && *p.def.name && EqualsNoCase(p.def.name, name)) return &p;
    return nullptr;
}

void VirtualCamera::Unplug() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!m_plugged) return;
        m_plugged = false;
        ++m_generation;
    }
    if (m_hooks) m_hooks->OnUnplug();
}

void VirtualCamera::Plug() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_plugged) return;
        m_plugged = true;
    }
    if (m_hooks) m_hooks->OnPlug();
}

double VirtualCamera::Magnification() const {
    uint32_t top = std::max(m_config.zoomMax, m_config.zoomMaxDigital);
    return top == 0 ? 1.0 : 1.0 + 2.0 * std::min(m_config.zoom, top) / top;
}

std::vector<uint8_t> VirtualCamera::StillJpeg(size_t picture) {
    StillConfig still;
    double zoom = 1.0;
    int mounting = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        still = m_config.still;
        zoom = Magnification();
        mounting = m_config.mounting;
    }
    picture %= m_stills.Count();  // with one picture, every shot shows the same scene
    std::string key = std::to_string(picture) + "/" + std::to_string(still.width) + "x" +
                      std::to_string(still.height) + "@" + std::to_string(still.quality) + "/" +
                      std::to_string(zoom) + "/" + std::to_string(mounting) + "/" + Narrow(m_stills.Name(picture));
    std::lock_guard<std::mutex> lock(m_stillCacheLock);
    if (key != m_stillCacheKey || m_stillCache.empty()) {
        m_stillCache = Pictures::EncodeJpeg(m_stills.Render(picture, still.width, still.height, 0, 0, zoom, mounting),
                                            still.quality);
        m_stillCacheKey = key;
    }
    return m_stillCache;
}

std::vector<uint8_t> VirtualCamera::RawFile(size_t picture) {
    StillConfig still;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        still = m_config.still;
    }
    double zoom;
    int mounting;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        zoom = Magnification();
        mounting = m_config.mounting;
    }
    return Pictures::EncodeRaw(m_stills.Render(picture, std::max(1, still.width / still.rawScale),
                                               std::max(1, still.height / still.rawScale), 0, 0, zoom, mounting));
}

bool VirtualCamera::MakeShot(size_t picture, bool raw, std::vector<uint8_t>* jpeg,
                             std::vector<uint8_t>* rawFile) {
    try {
        *jpeg = StillJpeg(picture);
        if (raw) *rawFile = RawFile(picture);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::vector<uint8_t>().swap(*jpeg);
    std::vector<uint8_t>().swap(*rawFile);
    return false;
}

std::vector<uint8_t> VirtualCamera::LiveFrame(uint32_t frame, int width, int height, int quality) {
    size_t picture;
    int movement;
    double zoom;
    int mounting;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        picture = m_stillPicture;
        movement = m_config.live.movement;
        zoom = Magnification();
        mounting = m_config.mounting;
    }
    picture %= m_live.Count();
    const std::string key = std::to_string(picture) + "/" + std::to_string(width) + "x" + std::to_string(height) +
                            "@" + std::to_string(quality) + "/" + std::to_string(movement) + "/" +
                            std::to_string(zoom) + "/" + std::to_string(mounting) + "/" + Narrow(m_live.Name(picture));
    const uint32_t slot = frame % kLiveFrameCycle;
    {
        std::lock_guard<std::mutex> lock(m_liveCacheLock);
        if (key != m_liveCacheKey) {
            m_liveCache.assign(kLiveFrameCycle, {});
            m_liveCacheKey = key;
        }
        if (!m_liveCache[slot].empty()) return m_liveCache[slot];
    }
    std::vector<uint8_t> jpeg =
        Pictures::EncodeJpeg(m_live.Render(picture, width, height, slot, movement, zoom, mounting), quality);
    std::lock_guard<std::mutex> lock(m_liveCacheLock);
    if (key == m_liveCacheKey) m_liveCache[slot] = jpeg;
    return jpeg;
}

}  // namespace zrvsim
