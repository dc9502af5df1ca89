#include <windows.h>

#include "api/TollmarkCaptureApp.h"
#include "camera/SehGuard.h"

// Under the loader lock: only the application object's trivial construction and, at unload,
// its shutdown.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            DisableThreadLibraryCalls(module);
            CreateApp(module);
            break;
        case DLL_PROCESS_DETACH:
            // At process exit (reserved non-null) the other threads are gone and other modules
            // may already be unloaded: leave everything to the system.
            if (!reserved) {
                App().ExitInstance();
                DestroyApp();
            }
            RemoveFaultGuard();
            break;
        default:
            break;
    }
    return TRUE;
}
