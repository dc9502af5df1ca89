#pragma once
// Definitions of the SDK entry points and the control exports carry this; the DLLs are linked
// with --kill-at, so every export has its plain name.

#define ZRVSIM_EXPORT extern "C" __declspec(dllexport)

namespace zrvsim {
// Each SDK DLL defines this: describes its camera to VirtualCamera once, on first use.
void EnsureSdkSetup();
}  // namespace zrvsim
