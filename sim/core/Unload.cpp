#include "Unload.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace zrvsim {

namespace {

std::mutex g_lock;
std::vector<std::function<void()>>* g_releases = nullptr;

void RunReleases() {
    std::vector<std::function<void()>>* releases = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        releases = g_releases;
        g_releases = nullptr;
    }
    if (!releases) return;
    for (auto it = releases->rbegin(); it != releases->rend(); ++it) (*it)();
    delete releases;
}

}  // namespace

void AtUnload(std::function<void()> release) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_releases) g_releases = new std::vector<std::function<void()>>;
    g_releases->push_back(std::move(release));
}

}  // namespace zrvsim

// The threads runtime linked into this DLL (winpthreads) gives every thread that is not its own
// a record with a handle on the thread and an event, freed when the thread detaches from the
// DLL. The thread that unloads the DLL never does (it loaded it too, as a rule): its record is
// freed here as its detach would, else each load and unload leaves both handles behind.
extern "C" PIMAGE_TLS_CALLBACK __xl_f;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && !reserved) {
        zrvsim::RunReleases();
        if (__xl_f) __xl_f(module, DLL_THREAD_DETACH, nullptr);
    }
    return TRUE;
}
