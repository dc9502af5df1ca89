/*
 * Sends trace text to the debugger while an atomic switch, initially on, allows it; scopes use the
 * formatting path on entry and exit.
 */
#include "api/TraceLog.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace trace {
namespace {
std::atomic<bool> g_enabled{true};
}

void SetEnabled(bool on) { g_enabled = on; }

void Line(const char* text) {
    if (g_enabled && text) OutputDebugStringA(text);
}

void Format(const char* format, ...) {
    if (!g_enabled || !format) return;
    // Longer text is cut to 511 characters plus the terminator.
    char buffer[512] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    OutputDebugStringA(buffer);
}

Scope::Scope(const char* name) : name_(name) { Format(">> %s ", name_); }
Scope::~Scope() { Format("<< %s ", name_); }

}  // namespace trace
