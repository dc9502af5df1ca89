// Test entry point shared by every test executable.
//
// Output is unbuffered, so a run cut short by the runner's time limit still shows the case it
// was in. Each case also has a time limit of its own: a case that hangs is named on the error
// output and the process ends, instead of the whole executable waiting for the runner's limit.
// A crash ends the process at once with the case, the fault and the code addresses found on the
// faulting thread's stack (module and offset, for addr2line), instead of waiting for a debugger.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* CurrentCase();

class CaseTimeLimit : public testing::EmptyTestEventListener {
public:
    explicit CaseTimeLimit(DWORD seconds) : seconds_(seconds) {
        started_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ended_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }

private:
    void OnTestStart(const testing::TestInfo&) override { SetEvent(started_); }
    void OnTestEnd(const testing::TestInfo&) override { SetEvent(ended_); }

    static DWORD WINAPI Watch(LPVOID p) {
        auto* self = static_cast<CaseTimeLimit*>(p);
        for (;;) {
            WaitForSingleObject(self->started_, INFINITE);
            if (WaitForSingleObject(self->ended_, self->seconds_ * 1000) == WAIT_TIMEOUT) {
                fprintf(stderr, "\ntime limit: %s ran longer than %lu s\n", CurrentCase(), self->seconds_);
                fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
    }

    DWORD seconds_;
    HANDLE started_;
    HANDLE ended_;
};

const char* CurrentCase() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    static char name[512];
    if (!info) return "(between cases)";
    snprintf(name, sizeof name, "%s.%s", info->test_suite_name(), info->name());
    return name;
}

// Prints `address` as module+offset when it lies in a loaded module; returns whether it did.
bool PrintCodeAddress(const char* label, DWORD address) {
    MEMORY_BASIC_INFORMATION page{};
    if (!VirtualQuery(reinterpret_cast<LPCVOID>(address), &page, sizeof page) ||
        !(page.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)))
        return false;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(address), &module))
        return false;
    char path[MAX_PATH] = "?";
    GetModuleFileNameA(module, path, MAX_PATH);
    const char* file = strrchr(path, '\\');
    const DWORD base = reinterpret_cast<DWORD>(module);
    // Offsets are given as addresses at the module's preferred base, which addr2line reads.
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(reinterpret_cast<const BYTE*>(module) + dos->e_lfanew);
    fprintf(stderr, "  %s %s 0x%08lX\n", label, file ? file + 1 : path,
            static_cast<unsigned long>(address - base + nt->OptionalHeader.ImageBase));
    return true;
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    fprintf(stderr, "\ncrash: exception 0x%08lX in %s, thread %lu\n", record->ExceptionCode, CurrentCase(),
            GetCurrentThreadId());
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        fprintf(stderr, "  %s address 0x%08lX\n", record->ExceptionInformation[0] ? "writing" : "reading",
                static_cast<unsigned long>(record->ExceptionInformation[1]));
    PrintCodeAddress("at", reinterpret_cast<DWORD>(record->ExceptionAddress));
    // Code addresses on the stack: the return addresses of the calls that led here, among
    // others.
    const auto* sp = reinterpret_cast<const DWORD*>(info->ContextRecord->Esp);
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(sp, &region, sizeof region);
    const auto* end = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize);
    int printed = 0;
    for (const DWORD* p = sp; p < end && printed < 40; ++p)
        if (*p > 0x10000 && PrintCodeAddress("from", *p)) ++printed;
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 4);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(ReportCrash);
    testing::InitGoogleTest(&argc, argv);
    DWORD seconds = 240;
    if (const char* limit = getenv("ZRV_CASE_TIME_LIMIT")) seconds = strtoul(limit, nullptr, 10);
    testing::UnitTest::GetInstance()->listeners().Append(new CaseTimeLimit(seconds));
    return RUN_ALL_TESTS();
}
