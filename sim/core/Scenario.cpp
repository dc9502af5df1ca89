/*
 * Turns scenario text into section, key and value entries, and supplies the conversions that give
 * those values a meaning. ParseScenario judges only the shape of each line, so a value that is no
 * number passes here and fails later, in whichever helper its reader picks. ParseCallRule and
 * ParseNumberList both rest on ParseNumber, so one number syntax holds throughout. The number
 * helpers answer nullopt for bad input, which keeps zero usable as a real value.
 */
#include "Scenario.h"

#include <windows.h>

#include <stdlib.h>

#include <cctype>
#include <sstream>

namespace zrvsim {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A bad line is reported and skipped, and parsing goes on, so one mistake does not lose the rest.
// errors may be null, which drops the reports.
std::vector<ScenarioEntry> ParseScenario(const std::string& text,
                                         std::vector<std::string>* errors) {
    std::vector<ScenarioEntry> entries;
    std::istringstream in(text);
    std::string raw, section;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // A UTF-8 byte order mark would otherwise hide the '[' or comment sign that starts the
        // first line.
        if (lineNo == 1 && raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
            raw.erase(0, 3);
        std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                if (errors) errors->push_back("line " + std::to_string(lineNo) + ": bad section");
                continue;
            }
            section = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        // Only the first '=' splits, so a value may itself contain '='.
        size_t eq = line.find('=');
        if (eq == std::string::npos || section.empty()) {
            if (errors) errors->push_back("line " + std::to_string(lineNo) + ": not key = value");
            continue;
        }
        // A ';' or '#' after a blank starts a comment.
        std::string value = line.substr(eq + 1);
        // Starting at 1 keeps value[i - 1] in bounds. "a = b;c" keeps "b;c", while "a = b ;c"
        // gives "b".
        for (size_t i = 1; i < value.size(); ++i) {
            if ((value[i] == ';' || value[i] == '#') &&
                std::isspace(static_cast<unsigned char>(value[i - 1]))) {
                value.erase(i);
                break;
            }
        }
        entries.push_back({section, Trim(line.substr(0, eq)), Trim(value), lineNo});
    }
    return entries;
}

std::optional<uint32_t> ParseNumber(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty()) return std::nullopt;
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    unsigned long long v = 0;
    // The base is explicit, so a leading zero does not mean octal: "010" is 10. A bare "0x" goes
    // to the decimal branch, stops at the 'x' and is refused.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        v = strtoull(s.c_str() + 2, &end, 16);
    else
        v = strtoull(s.c_str(), &end, 10);
    // strtoull returns its largest value on overflow, so the range check refuses overlong numbers
    // too.
    if (!end || *end != '\0' || v > 0xFFFFFFFFull) return std::nullopt;
    uint32_t value = static_cast<uint32_t>(v);
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

std::optional<std::vector<uint32_t>> ParseNumberList(const std::string& s) {
    std::vector<uint32_t> values;
    std::string item;
    // An empty item counts as success, so the comma and blank in "1, 2" add no extra value, and an
    // empty text gives an empty list, not nullopt.
    auto flush = [&]() -> bool {
        if (item.empty()) return true;
        auto v = ParseNumber(item);
        item.clear();
        if (!v) return false;
        values.push_back(*v);
        return true;
    };
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            if (!flush()) return std::nullopt;
        } else {
            item += c;
        }
    }
    // The last item has no separator after it to trigger the flush.
    if (!flush()) return std::nullopt;
    return values;
}

// "5 @3+" gives value 5, nth 3 and onwards true; "5" alone leaves nth at 0. "@0" is refused
// because nth 0 already stands for every call.
std::optional<CallRule> ParseCallRule(const std::string& text) {
    std::string s = Trim(text);
    CallRule rule;
    size_t at = s.find('@');
    std::string when;
    if (at != std::string::npos) {
        when = Trim(s.substr(at + 1));
        s = Trim(s.substr(0, at));
    }
    auto v = ParseNumber(s);
    if (!v) return std::nullopt;
    rule.value = *v;
    if (!when.empty()) {
        if (when.back() == '+') {
            rule.onwards = true;
            when.pop_back();
        }
        auto n = ParseNumber(when);
        if (!n || *n == 0) return std::nullopt;
        rule.nth = *n;
    }
    return rule;
}

std::string ReadTextFile(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string data;
    char buf[8192];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) data.append(buf, got);
    CloseHandle(f);
    return data;
}

std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    // The first call only measures. With an explicit length no terminator is counted, so n is
    // exactly the string's size. Empty input returned earlier because the API fails on a zero
    // length.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr,
                        nullptr);
    return s;
}

}  // namespace zrvsim
