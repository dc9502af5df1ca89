#pragma once
// Control exports of the simulated EDSDK.dll, PRSDK.dll and CDSDK.dll, for tests and tools
// running in the same process. The library never calls them. Each DLL has its own camera.
// Look them up with GetProcAddress by these plain names.

#include <stdint.h>

#define ZRVSIMAPI __stdcall

extern "C" {

// Resets the camera to the SDK's default camera, then applies the scenario text (INI, see
// sim/README.md). Returns the number of problems found; each is also written to the call log
// as a line starting with "scenario:".
typedef int(ZRVSIMAPI* ZrvSim_LoadScenario_t)(const char* iniText);
// Applies one scenario line to the running camera, e.g. ("Properties", "TvValue", "0x70").
typedef int(ZRVSIMAPI* ZrvSim_SetValue_t)(const char* section, const char* key,
                                         const char* value);
// Takes the camera away or brings it back while the process runs.
typedef void(ZRVSIMAPI* ZrvSim_Unplug_t)(void);
typedef void(ZRVSIMAPI* ZrvSim_Plug_t)(void);
// Raises an event as the camera would (codes per SDK, see sim/README.md); 0 when raised.
typedef uint32_t(ZRVSIMAPI* ZrvSim_TriggerEvent_t)(uint32_t event, uint32_t param1,
                                                   uint32_t param2);
typedef void(ZRVSIMAPI* ZrvSim_ClearCallLog_t)(void);
// Copies the call log (lines ended by '\n') into buffer, truncated to size - 1 characters and
// terminated; returns the size the whole log needs, terminator included.
typedef uint32_t(ZRVSIMAPI* ZrvSim_GetCallLog_t)(char* buffer, uint32_t size);
// Calls of one entry point since the call log was last cleared.
typedef uint32_t(ZRVSIMAPI* ZrvSim_GetCallCount_t)(const char* name);

}  // extern "C"
