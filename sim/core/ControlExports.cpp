// The ZrvSim_* exports, the same in each simulated SDK.

#include <string.h>

#include <string>

#include "../ZrvSim.h"
#include "CallLog.h"
#include "SimExport.h"
#include "VirtualCamera.h"

using namespace zrvsim;

namespace {

// Puts the problems into the call log, where a test can read them, and returns their number; 0
// means that none were reported.
int Report(const std::vector<std::string>& problems) {
    for (const std::string& p : problems) CallLog::Get().Append("scenario: " + p);
    return static_cast<int>(problems.size());
}

}  // namespace

ZRVSIM_EXPORT int ZRVSIMAPI ZrvSim_LoadScenario(const char* iniText) {
    EnsureSdkSetup();
    return Report(VirtualCamera::Get().LoadScenario(iniText ? iniText : ""));
}

ZRVSIM_EXPORT int ZRVSIMAPI ZrvSim_SetValue(const char* section, const char* key,
                                            const char* value) {
    EnsureSdkSetup();
    // A null section or key counts as one problem but leaves no log line; a null value is passed
    // on as empty text.
    if (!section || !key) return 1;
    return Report(VirtualCamera::Get().SetValue(section, key, value ? value : ""));
}

ZRVSIM_EXPORT void ZRVSIMAPI ZrvSim_Unplug(void) {
    EnsureSdkSetup();
    VirtualCamera::Get().Unplug();
}

ZRVSIM_EXPORT void ZRVSIMAPI ZrvSim_Plug(void) {
    EnsureSdkSetup();
    VirtualCamera::Get().Plug();
}

ZRVSIM_EXPORT uint32_t ZRVSIMAPI ZrvSim_TriggerEvent(uint32_t event, uint32_t param1,
                                                     uint32_t param2) {
    EnsureSdkSetup();
    // Hooks may be null; 0xF1 is then returned and no event is triggered.
    SdkHooks* hooks = VirtualCamera::Get().Hooks();
    return hooks ? hooks->TriggerEvent(event, param1, param2) : 0xF1;
}

ZRVSIM_EXPORT void ZRVSIMAPI ZrvSim_ClearCallLog(void) { CallLog::Get().Clear(); }

// Returns the bytes needed including the terminator, however much was copied. With 25 bytes of log
// and size 10, 9 bytes and a null are written and 26 is returned; a null buffer just asks for the
// size.
ZRVSIM_EXPORT uint32_t ZRVSIMAPI ZrvSim_GetCallLog(char* buffer, uint32_t size) {
    std::string text = CallLog::Get().Text();
    if (buffer && size > 0) {
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<uint32_t>(text.size() + 1);
}

ZRVSIM_EXPORT uint32_t ZRVSIMAPI ZrvSim_GetCallCount(const char* name) {
    return name ? CallLog::Get().Count(name) : 0;
}
