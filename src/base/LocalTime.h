#pragma once
// The times a capture and its results carry: the local time of an event and the process clock.

#include <cstdint>

// Local time of an event: second, minute, hour, day, month (1-12), four-digit year and three
// zeros. All zero when not filled.
struct TimeRecord {
    int32_t fields[9] = {};
};

// The local time now.
TimeRecord LocalTimeRecord();
// The process clock in milliseconds: the C run-time clock.
int32_t ProcessClockMs();
