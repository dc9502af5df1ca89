#pragma once
// Scenario text: INI sections of "key = value" lines, kept in file order. Values are parsed
// where they are used, with the helpers below.

#include <stdint.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zrvsim {

struct ScenarioEntry {
    std::string section;  // as written, compared without regard to case
    std::string key;
    std::string value;
    int line = 0;
};

// Parses INI text: "[Section]" lines, "key = value" lines, and comments that start a line with
// ';' or '#' or follow a value after a blank. Lines of any other shape are reported in errors
// ("line N: ...").
std::vector<ScenarioEntry> ParseScenario(const std::string& text, std::vector<std::string>* errors);

bool EqualsNoCase(const std::string& a, const std::string& b);
std::string Trim(const std::string& s);

// "0x1A", "26" or "-2" (kept as its 32-bit two's complement pattern).
std::optional<uint32_t> ParseNumber(const std::string& s);
// Numbers separated by blanks or commas; nullopt when any item is not a number.
std::optional<std::vector<uint32_t>> ParseNumberList(const std::string& s);

// A fault or delay rule: "value", "value @n" (the n-th call only) or "value @n+" (the n-th call
// and every later one). Calls are counted from when the rule was set.
struct CallRule {
    uint32_t value = 0;
    uint32_t nth = 0;  // 0: every call
    bool onwards = false;
    bool Applies(uint32_t call) const {
        return nth == 0 || call == nth || (onwards && call > nth);
    }
};
std::optional<CallRule> ParseCallRule(const std::string& s);

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadTextFile(const std::wstring& path);
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

}  // namespace zrvsim
