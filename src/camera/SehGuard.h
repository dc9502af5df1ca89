#pragma once
// Runs code that calls into a vendor DLL so that a hardware fault inside it (an access
// violation, say) is caught instead of ending the host process.

#include <windows.h>

#include <utility>

// Unregisters the process-wide fault handler; the library calls it when it unloads, since the
// handler's code goes away with the library.
void RemoveFaultGuard();

// Our own code called back from inside a guarded SDK call (a transfer callback): a fault in
// it is not the SDK's, and jumping back to the guard would skip its unlocks and destructors;
// so within this scope no guard catches anything on this thread.
class UnguardedScope {
public:
    UnguardedScope();
    ~UnguardedScope();
    UnguardedScope(const UnguardedScope&) = delete;
    UnguardedScope& operator=(const UnguardedScope&) = delete;

private:
    void* saved_;
};

namespace detail {
bool CallGuardedImpl(void (*fn)(void*), void* context, DWORD* faultCode);
}

// Returns false when the call faulted; *faultCode then holds the exception code. Only for code
// without objects that need destructors between the fault and this frame: a fault skips them.
template <typename Fn>
bool CallGuarded(Fn&& fn, DWORD* faultCode = nullptr) {
    auto thunk = [](void* p) { (*static_cast<std::remove_reference_t<Fn>*>(p))(); };
    return detail::CallGuardedImpl(thunk, &fn, faultCode);
}
