#include "base/LocalTime.h"

#include <windows.h>

#include <ctime>

TimeRecord LocalTimeRecord() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    TimeRecord t;
    t.fields[0] = now.wSecond;
    t.fields[1] = now.wMinute;
    t.fields[2] = now.wHour;
    t.fields[3] = now.wDay;
    t.fields[4] = now.wMonth;
    t.fields[5] = now.wYear;
    return t;
}

int32_t ProcessClockMs() {
    return static_cast<int32_t>(static_cast<long long>(std::clock()) * 1000 / CLOCKS_PER_SEC);
}
