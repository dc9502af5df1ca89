#include <windows.h>

#include "api/TollmarkCaptureApp.h"
#include "camera/SehGuard.h"

// The threads runtime linked in (winpthreads) gives every thread that is not its own a record
// with a handle on the thread and an event, freed when the thread detaches from the library:
// thread notifications stay on for that (the SDKs' frame and event threads, the camera worker
// come and go), and the unloading thread's record is freed at unload as its detach would.
extern "C" PIMAGE_TLS_CALLBACK __xl_f;

// Under the loader lock: only the application object's trivial construction and, at unload,
// its shutdown.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            CreateApp(module);
            break;
        case DLL_PROCESS_DETACH:
            // At process exit (reserved non-null) the other threads are gone and other modules
            // may already be unloaded: leave everything to the system.
            if (!reserved) {
                App().ExitInstance();
                DestroyApp();
                if (__xl_f) __xl_f(module, DLL_THREAD_DETACH, nullptr);
            }
            RemoveFaultGuard();
            break;
        default:
            break;
    }
    return TRUE;
}
