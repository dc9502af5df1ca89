#pragma once
// The call log and the per-entry-point faults and delays.
//
// Every entry point makes one SimCall: it counts the call, waits out a delay rule, picks a fault
// rule, and on Finish appends one line:
//   Name(arg, arg, ...) = 0xRESULT tid=N
// with " fault" at the end when the result was injected. Arguments: handles, codes and flags in
// hexadecimal (0x1A), sizes, counts and indices in decimal, texts in double quotes, callbacks as
// "fn" or "null", a null pointer as "null"; an output is written as "*" and what the call stored
// there, or "*?" when the call failed and stored nothing.

#include <stdint.h>

#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "Scenario.h"

namespace zrvsim {

class CallLog {
public:
    static CallLog& Get();

    // Called by SimCall.
    struct Decision {
        uint32_t callNumber = 0;
        uint32_t delayMs = 0;
        bool faulted = false;
        uint32_t faultCode = 0;
    };
    // A rule set for "Name:code" applies only to calls with that qualifier (a property or
    // command code) and takes precedence over a rule for "Name".
    Decision Enter(const char* name, const uint32_t* qualifier);
    void Append(std::string line);

    void SetFault(const std::string& name, const CallRule& rule);
    void SetDelay(const std::string& name, const CallRule& rule);
    void ClearFault(const std::string& name);
    void ClearDelay(const std::string& name);
    void ClearRules();
    void SetFile(const std::wstring& path);

    void Clear();
    std::string Text() const;  // all lines, each ended by '\n'
    uint32_t Count(const std::string& name) const;  // calls since the last Clear

private:
    struct Rule {
        CallRule rule;
        uint32_t calls = 0;
    };
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
    size_t m_dropped = 0;
    std::map<std::string, uint32_t> m_counts;
    std::map<std::string, Rule> m_faults;
    std::map<std::string, Rule> m_delays;
    std::wstring m_file;
};

class SimCall {
public:
    explicit SimCall(const char* name);
    SimCall(const char* name, uint32_t qualifier);
    SimCall(const SimCall&) = delete;
    SimCall& operator=(const SimCall&) = delete;

    SimCall& operator<<(const std::string& arg) {
        m_args.push_back(arg);
        return *this;
    }
    // Reserves an output argument, shown as "*?" until SetOut.
    size_t Out() {
        m_args.push_back("*?");
        return m_args.size() - 1;
    }
    void SetOut(size_t index, const std::string& value) { m_args[index] = "*" + value; }

    bool Faulted() const { return m_decision.faulted; }
    uint32_t FaultCode() const { return m_decision.faultCode; }
    uint32_t CallNumber() const { return m_decision.callNumber; }

    // Writes the line and returns the result; a faulted call returns its injected code.
    uint32_t Finish(uint32_t result);
    uint32_t FinishFault() { return Finish(m_decision.faultCode); }

private:
    const char* m_name;
    CallLog::Decision m_decision;
    std::vector<std::string> m_args;
};

// "Name:code" with the code in the call log's hexadecimal form, or "Name" unchanged; nullopt when
// the part after ':' is not a number.
std::optional<std::string> RuleKey(const std::string& key);

// Argument texts.
std::string Hex(uint32_t v);
std::string Dec(uint64_t v);
std::string SignedDec(int32_t v);
std::string Ptr(const void* p);
std::string Fn(const void* p);
std::string Quote(const char* s);
std::string Quote(const wchar_t* s);

}  // namespace zrvsim
