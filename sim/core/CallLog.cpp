#include "CallLog.h"

#include "Unload.h"

#include <windows.h>

#include <stdio.h>

namespace zrvsim {

namespace {
// Beyond this the oldest lines are dropped; a test reads the log long before.
constexpr size_t kMaxLines = 200000;
}  // namespace

CallLog& CallLog::Get() {
    // Not a static object: the SDK's threads may log while the DLL's statics are destroyed.
    static CallLog* log = [] {
        auto* made = new CallLog;
        AtUnload([made] { delete made; });
        return made;
    }();
    return *log;
}

CallLog::Decision CallLog::Enter(const char* name, const uint32_t* qualifier) {
    std::lock_guard<std::mutex> lock(m_lock);
    Decision d;
    d.callNumber = ++m_counts[name];
    auto pick = [&](std::map<std::string, Rule>& rules) -> Rule* {
        if (qualifier) {
            auto q = rules.find(std::string(name) + ":" + Hex(*qualifier));
            if (q != rules.end()) return &q->second;
        }
        auto it = rules.find(name);
        return it == rules.end() ? nullptr : &it->second;
    };
    if (Rule* f = pick(m_faults)) {
        if (f->rule.Applies(++f->calls)) {
            d.faulted = true;
            d.faultCode = f->rule.value;
        }
    }
    if (Rule* w = pick(m_delays)) {
        if (w->rule.Applies(++w->calls)) d.delayMs = w->rule.value;
    }
    return d;
}

void CallLog::Append(std::string line) {
    std::wstring file;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_lines.size() >= kMaxLines) {
            m_lines.erase(m_lines.begin(), m_lines.begin() + kMaxLines / 10);
            m_dropped += kMaxLines / 10;
        }
        m_lines.push_back(line);
        file = m_file;
    }
    if (!file.empty()) {
        HANDLE f = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            line += "\r\n";
            DWORD written = 0;
            WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            CloseHandle(f);
        }
    }
}

void CallLog::SetFault(const std::string& name, const CallRule& rule) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_faults[name] = Rule{rule, 0};
}

void CallLog::SetDelay(const std::string& name, const CallRule& rule) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_delays[name] = Rule{rule, 0};
}

void CallLog::ClearFault(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_faults.erase(name);
}

void CallLog::ClearDelay(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_delays.erase(name);
}

void CallLog::ClearRules() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_faults.clear();
    m_delays.clear();
}

void CallLog::SetFile(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_file = path;
}

void CallLog::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.clear();
    m_counts.clear();
    m_dropped = 0;
}

std::string CallLog::Text() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string text;
    for (const std::string& l : m_lines) {
        text += l;
        text += '\n';
    }
    return text;
}

uint32_t CallLog::Count(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_counts.find(name);
    return it == m_counts.end() ? 0 : it->second;
}

SimCall::SimCall(const char* name)
    : m_name(name), m_decision(CallLog::Get().Enter(name, nullptr)) {
    if (m_decision.delayMs) Sleep(m_decision.delayMs);
}

SimCall::SimCall(const char* name, uint32_t qualifier)
    : m_name(name), m_decision(CallLog::Get().Enter(name, &qualifier)) {
    if (m_decision.delayMs) Sleep(m_decision.delayMs);
}

std::optional<std::string> RuleKey(const std::string& key) {
    size_t colon = key.find(':');
    if (colon == std::string::npos) return Trim(key);
    auto code = ParseNumber(key.substr(colon + 1));
    if (!code) return std::nullopt;
    return Trim(key.substr(0, colon)) + ":" + Hex(*code);
}

uint32_t SimCall::Finish(uint32_t result) {
    std::string line = m_name;
    line += '(';
    for (size_t i = 0; i < m_args.size(); ++i) {
        if (i) line += ", ";
        line += m_args[i];
    }
    char tail[64];
    snprintf(tail, sizeof tail, ") = 0x%08X tid=%lu", static_cast<unsigned>(result),
             static_cast<unsigned long>(GetCurrentThreadId()));
    line += tail;
    if (m_decision.faulted && result == m_decision.faultCode) line += " fault";
    CallLog::Get().Append(std::move(line));
    return result;
}

std::string Hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(v));
    return b;
}

std::string Dec(uint64_t v) { return std::to_string(v); }
std::string SignedDec(int32_t v) { return std::to_string(v); }

std::string Ptr(const void* p) {
    if (!p) return "null";
    char b[24];
    snprintf(b, sizeof b, "0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

std::string Fn(const void* p) { return p ? "fn" : "null"; }

std::string Quote(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }
std::string Quote(const wchar_t* s) { return s ? "\"" + Narrow(s) + "\"" : "null"; }

}  // namespace zrvsim
