#pragma once
// Steers a simulated camera SDK loaded in this process (the ZrvSim_* control exports) and reads
// its call log back, so a test can assert the SDK calls the library made, in order.

#include <windows.h>

#include <string>
#include <vector>

namespace zrvtest {

struct SimCall {
    std::string name;       // entry point
    std::string arguments;  // as logged, without the parentheses
    std::string result;     // eight hexadecimal digits
    DWORD thread = 0;
    std::string line;       // the whole log line
};

class SimCamera {
public:
    // The simulator DLL at `path` (or found by that file name), loaded by this call if the
    // library has not loaded it yet. `pinned`: it stays loaded for the rest of the run, with its
    // threads.
    explicit SimCamera(const std::wstring& path, bool pinned = false);
    ~SimCamera();
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    HMODULE Module() const { return module_; }
    FARPROC Proc(const char* name) const { return GetProcAddress(module_, name); }

    int LoadScenario(const std::string& ini);
    // The default camera plus `ini`, and an empty call log; fails the test when `ini` is refused.
    void Reset(const std::string& ini = "");
    int SetValue(const char* section, const char* key, const char* value);
    void Unplug();
    void Plug();
    unsigned TriggerEvent(unsigned event, unsigned p1 = 0, unsigned p2 = 0);
    void ClearCallLog();
    std::vector<SimCall> Calls();
    // The entry-point names of the calls, in order.
    std::vector<std::string> CallNames();
    unsigned CallCount(const char* name);
    std::string Log();
    std::vector<std::string> LogLines();
    // The log lines of one entry point, in order.
    std::vector<std::string> CallLines(const std::string& name);

private:
    template <typename F>
    F Get(const char* name);

    HMODULE module_ = nullptr;
};

// The names of `names` that also appear in `calls`, kept in the order of `calls`: the calls of
// interest, in the order they were made.
std::vector<std::string> OnlyThese(const std::vector<std::string>& calls,
                                   const std::vector<std::string>& names);

// Watches for a message box of this process and closes it with OK, as an operator would;
// remembers the texts it saw.
class MessageBoxOperator {
public:
    MessageBoxOperator();
    ~MessageBoxOperator();
    MessageBoxOperator(const MessageBoxOperator&) = delete;
    MessageBoxOperator& operator=(const MessageBoxOperator&) = delete;
    std::vector<std::wstring> TextsSeen();

private:
    static DWORD WINAPI OperatorThread(LPVOID self);
    void Run();
    HANDLE stop_;
    HANDLE thread_;
    CRITICAL_SECTION lock_;
    std::vector<std::wstring> texts_;
};

// Ends the process when a test runs longer than it may: a regression that would hang fails
// instead of stalling the run.
class Watchdog {
public:
    explicit Watchdog(DWORD seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI WatchdogThread(LPVOID self);
    HANDLE done_;
    HANDLE thread_;
    DWORD seconds_;
};

}  // namespace zrvtest
