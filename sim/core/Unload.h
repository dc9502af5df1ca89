#pragma once
// What the simulator frees when a host unloads it.

#include <functional>

namespace zrvsim {

// Runs `release` when the DLL is unloaded by FreeLibrary, the last registered first. By then
// every thread of the simulator has exited (each holds the DLL until it has). Not at process
// exit, where the other threads were stopped wherever they were.
void AtUnload(std::function<void()> release);

}  // namespace zrvsim
