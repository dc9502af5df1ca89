#include "camera/SehGuard.h"

#include <atomic>
#include <csetjmp>

namespace {

struct GuardFrame {
    jmp_buf resume;
    void* sehChain;
    DWORD code;
    GuardFrame* outer;
};

thread_local GuardFrame* t_guard = nullptr;

bool IsHardwareFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_PRIV_INSTRUCTION:
            return true;
        default:
            return false;
    }
}

// Entered in place of the faulting instruction once the exception dispatch has finished, so the
// jump back to CallGuarded leaves no dispatcher frame (or handler bookkeeping) half done.
[[noreturn]] void LandAfterFault() { longjmp(t_guard->resume, 1); }

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS* info) {
    GuardFrame* frame = t_guard;
    if (!frame || !IsHardwareFault(info->ExceptionRecord->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    frame->code = info->ExceptionRecord->ExceptionCode;
    CONTEXT* context = info->ContextRecord;
    context->Esp = (context->Esp & ~static_cast<DWORD>(15)) - 4;  // as if just called
    context->Eip = reinterpret_cast<DWORD>(&LandAfterFault);
    return EXCEPTION_CONTINUE_EXECUTION;
}

void* ReadSehChain() {
    void* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void WriteSehChain(void* head) { __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory"); }

std::atomic<PVOID> g_handler{nullptr};

void InstallHandlerOnce() {
    if (g_handler.load()) return;
    PVOID handler = AddVectoredExceptionHandler(1, GuardHandler);
    PVOID expected = nullptr;
    if (!g_handler.compare_exchange_strong(expected, handler)) RemoveVectoredExceptionHandler(handler);
}

}  // namespace

void RemoveFaultGuard() {
    if (PVOID handler = g_handler.exchange(nullptr)) RemoveVectoredExceptionHandler(handler);
}

UnguardedScope::UnguardedScope() : saved_(t_guard) { t_guard = nullptr; }
UnguardedScope::~UnguardedScope() { t_guard = static_cast<GuardFrame*>(saved_); }

namespace detail {

bool CallGuardedImpl(void (*fn)(void*), void* context, DWORD* faultCode) {
    InstallHandlerOnce();
    GuardFrame frame{};
    frame.outer = t_guard;
    frame.sehChain = ReadSehChain();
    t_guard = &frame;
    if (setjmp(frame.resume) == 0) {
        try {
            fn(context);
        } catch (...) {
            t_guard = frame.outer;  // the guard ends with its frame, however that is left
            throw;
        }
        t_guard = frame.outer;
        return true;
    }
    // Back from a fault: the dispatcher's own frames are gone, restore the chain we started with.
    WriteSehChain(frame.sehChain);
    t_guard = frame.outer;
    if (faultCode) *faultCode = frame.code;
    return false;
}

}  // namespace detail
