#pragma once
// Conversions between the system code page (the "A" exports, the settings file, the trace) and
// UTF-16, with the platform's default flags.

#include <windows.h>

#include <string>

namespace textcodes {

// Empty for a null or empty text and for one the code page cannot convert.
inline std::wstring WideFromSystemCodePage(const char* text) {
    if (!text || !*text) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Empty for an empty text and for one that cannot be converted.
inline std::string SystemCodePageFromWide(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

}  // namespace textcodes
