#pragma once
// One simulated SDK, loaded by its file name and called through plain-name lookups, the way
// the library binds it. The DLLs stay loaded for the whole test run (their threads with them).

#include <windows.h>

#include <string>
#include <vector>

#include "ZrvSim.h"

class SimDll {
public:
    static SimDll& Edsdk();
    static SimDll& Prsdk();
    static SimDll& Cdsdk();

    HMODULE Module() const { return m_module; }
    FARPROC Proc(const char* name) const { return GetProcAddress(m_module, name); }

    // Default camera plus the scenario text; empty call log.
    void Reset(const std::string& scenario = "");
    int Load(const std::string& scenario);
    int Set(const char* section, const char* key, const char* value);
    void Unplug();
    void Plug();
    uint32_t Trigger(uint32_t event, uint32_t p1 = 0, uint32_t p2 = 0);
    void ClearLog();
    std::string Log() const;
    std::vector<std::string> LogLines() const;
    // Lines of one entry point, in order.
    std::vector<std::string> Calls(const std::string& name) const;
    uint32_t Count(const char* name) const;

private:
    explicit SimDll(const wchar_t* file);
    HMODULE m_module;
};

// The call through a typed pointer looked up by plain name; fails the test when missing.
#define SIM_FN(dll, name) (reinterpret_cast<decltype(&::name)>(SimFnOrFail(dll, #name)))
FARPROC SimFnOrFail(const SimDll& dll, const char* name);

// Width and height from a JPEG's frame header; 0, 0 when there is none.
bool JpegSize(const void* data, size_t size, int* width, int* height);
bool IsJpeg(const void* data, size_t size);  // starts with FFD8 and ends with FFD9

// Dispatches this thread's messages until done() or the time is up.
template <class Done>
bool PumpUntil(Done done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
    return true;
}

std::string ReadFileText(const std::string& path);

// A 24-bit BMP of one colour.
std::string SolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b);
// The colour at (fx, fy), fractions of the width and height, of an encoded picture decoded with
// WIC; false when undecodable.
bool ColourAt(const void* data, size_t size, double fx, double fy, uint8_t* r, uint8_t* g,
              uint8_t* b);
inline bool CentreColour(const void* data, size_t size, uint8_t* r, uint8_t* g, uint8_t* b) {
    return ColourAt(data, size, 0.5, 0.5, r, g, b);
}
