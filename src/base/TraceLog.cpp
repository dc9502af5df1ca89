#include "base/TraceLog.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace trace {
void Line(const char* text) {
    if (text) OutputDebugStringA(text);
}

void Format(const char* format, ...) {
    if (!format) return;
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
