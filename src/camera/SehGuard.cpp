#include "camera/SehGuard.h"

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

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS* info) {
    GuardFrame* frame = t_guard;
    if (!frame || !IsHardwareFault(info->ExceptionRecord->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    frame->code = info->ExceptionRecord->ExceptionCode;
    longjmp(frame->resume, 1);
}

void* ReadSehChain() {
    void* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void WriteSehChain(void* head) { __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory"); }

PVOID InstallHandlerOnce() {
    static PVOID handle = AddVectoredExceptionHandler(1, GuardHandler);
    return handle;
}

}  // namespace

namespace detail {

bool CallGuardedImpl(void (*fn)(void*), void* context, DWORD* faultCode) {
    InstallHandlerOnce();
    GuardFrame frame{};
    frame.outer = t_guard;
    frame.sehChain = ReadSehChain();
    t_guard = &frame;
    if (setjmp(frame.resume) == 0) {
        fn(context);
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
