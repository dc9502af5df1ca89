#pragma once
// Diagnostic lines on the debugger output channel. The trace is always on; there are no levels.

namespace trace {

// Passes the text unchanged to OutputDebugStringA: no newline, timestamp or prefix.
void Line(const char* text);

// printf-style into a zero-filled 512-byte buffer; output longer than 511 characters is cut.
void Format(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// ">> name " on construction and "<< name " on destruction.
class Scope {
public:
    explicit Scope(const char* name);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const char* name_;
};

}  // namespace trace
