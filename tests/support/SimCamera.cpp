#include "SimCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "TempDir.h"

namespace zrvtest {

DWORD WINAPI MessageBoxOperator::OperatorThread(LPVOID self) {
    static_cast<MessageBoxOperator*>(self)->Run();
    return 0;
}

DWORD WINAPI Watchdog::WatchdogThread(LPVOID p) {
    auto* self = static_cast<Watchdog*>(p);
    if (WaitForSingleObject(self->done_, self->seconds_ * 1000) == WAIT_TIMEOUT) {
        fprintf(stderr, "watchdog: the test ran longer than %lu s\n", self->seconds_);
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
}

SimCamera::SimCamera(const std::wstring& path, bool pinned) {
    module_ = LoadLibraryW(path.c_str());
    if (!module_) throw std::runtime_error("cannot load the simulator " + Narrow(path));
    HMODULE same = nullptr;
    if (pinned) GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, path.c_str(), &same);
}

SimCamera::~SimCamera() {
    if (module_) FreeLibrary(module_);
}

template <typename F>
F SimCamera::Get(const char* name) {
    auto f = reinterpret_cast<F>(GetProcAddress(module_, name));
    if (!f) throw std::runtime_error(std::string("simulator lacks ") + name);
    return f;
}

int SimCamera::LoadScenario(const std::string& ini) {
    return Get<int(__stdcall*)(const char*)>("ZrvSim_LoadScenario")(ini.c_str());
}

int SimCamera::SetValue(const char* section, const char* key, const char* value) {
    return Get<int(__stdcall*)(const char*, const char*, const char*)>("ZrvSim_SetValue")(section, key, value);
}

void SimCamera::Reset(const std::string& ini) {
    EXPECT_EQ(0, LoadScenario(ini)) << Log();
    ClearCallLog();
}

void SimCamera::Unplug() { Get<void(__stdcall*)()>("ZrvSim_Unplug")(); }
void SimCamera::Plug() { Get<void(__stdcall*)()>("ZrvSim_Plug")(); }

unsigned SimCamera::TriggerEvent(unsigned event, unsigned p1, unsigned p2) {
    return Get<uint32_t(__stdcall*)(uint32_t, uint32_t, uint32_t)>("ZrvSim_TriggerEvent")(event, p1, p2);
}

void SimCamera::ClearCallLog() { Get<void(__stdcall*)()>("ZrvSim_ClearCallLog")(); }

unsigned SimCamera::CallCount(const char* name) {
    return Get<uint32_t(__stdcall*)(const char*)>("ZrvSim_GetCallCount")(name);
}

std::string SimCamera::Log() {
    auto get = Get<uint32_t(__stdcall*)(char*, uint32_t)>("ZrvSim_GetCallLog");
    uint32_t need = get(nullptr, 0);
    std::string text(need, '\0');
    get(&text[0], need);
    text.resize(strnlen(text.c_str(), need));
    return text;
}

std::vector<std::string> SimCamera::LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(Log());
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> SimCamera::CallLines(const std::string& name) {
    std::vector<std::string> lines;
    for (const std::string& l : LogLines())
        if (l.compare(0, name.size() + 1, name + "(") == 0) lines.push_back(l);
    return lines;
}

std::vector<SimCall> SimCamera::Calls() {
    std::vector<SimCall> calls;
    std::istringstream lines(Log());
    std::string line;
    while (std::getline(lines, line)) {
        size_t open = line.find('(');
        size_t equals = line.rfind(") = ");
        if (open == std::string::npos || equals == std::string::npos || line.rfind("scenario:", 0) == 0)
            continue;
        SimCall call;
        call.line = line;
        call.name = line.substr(0, open);
        call.arguments = line.substr(open + 1, equals - open - 1);
        call.result = line.substr(equals + 4, 10);
        size_t tid = line.find(" tid=", equals);
        if (tid != std::string::npos) call.thread = std::strtoul(line.c_str() + tid + 5, nullptr, 10);
        calls.push_back(call);
    }
    return calls;
}

std::vector<std::string> SimCamera::CallNames() {
    std::vector<std::string> names;
    for (const SimCall& c : Calls()) names.push_back(c.name);
    return names;
}

std::vector<std::string> OnlyThese(const std::vector<std::string>& calls,
                                   const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (std::find(names.begin(), names.end(), c) != names.end()) out.push_back(c);
    return out;
}

MessageBoxOperator::MessageBoxOperator() {
    InitializeCriticalSection(&lock_);
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, OperatorThread, this, 0, nullptr);
}

MessageBoxOperator::~MessageBoxOperator() {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(stop_);
    DeleteCriticalSection(&lock_);
}

void MessageBoxOperator::Run() {
    const DWORD self = GetCurrentProcessId();
    while (WaitForSingleObject(stop_, 50) == WAIT_TIMEOUT) {
        HWND box = nullptr;
        while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(box, &pid);
            if (pid != self || !IsWindowVisible(box)) continue;
            wchar_t text[512] = {};
            if (HWND label = GetDlgItem(box, 0xFFFF)) GetWindowTextW(label, text, 512);
            {
                EnterCriticalSection(&lock_);
                texts_.push_back(text);
                LeaveCriticalSection(&lock_);
            }
            HWND ok = GetDlgItem(box, IDOK);
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
            Sleep(200);
        }
    }
}

std::vector<std::wstring> MessageBoxOperator::TextsSeen() {
    EnterCriticalSection(&lock_);
    std::vector<std::wstring> copy = texts_;
    LeaveCriticalSection(&lock_);
    return copy;
}

Watchdog::Watchdog(DWORD seconds) : seconds_(seconds) {
    done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, WatchdogThread, this, 0, nullptr);
}

Watchdog::~Watchdog() {
    SetEvent(done_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(done_);
}

}  // namespace zrvtest
