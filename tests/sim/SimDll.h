#pragma once
// The simulated SDKs called directly through plain-name lookups, and what their tests read
// back: JPEG frames, colours, files.

#include <windows.h>

#include <string>
#include <vector>

#include "SimCamera.h"
#include "ZrvSim.h"

// The simulated SDKs, loaded by file name the way the library binds them; they stay loaded for
// the whole test run (their threads with them).
zrvtest::SimCamera& SimulatedEdsdk();
zrvtest::SimCamera& SimulatedPrsdk();
zrvtest::SimCamera& SimulatedCdsdk();

// The call through a typed pointer looked up by plain name; fails the test when missing.
#define SIM_FN(dll, name) (reinterpret_cast<decltype(&::name)>(SimFnOrFail(dll, #name)))
FARPROC SimFnOrFail(const zrvtest::SimCamera& dll, const char* name);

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
