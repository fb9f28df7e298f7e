/*
 * Thin wrappers over clock_gettime and nanosleep; the millisecond tick is the nanosecond reading
 * divided down.
 */
#include "hostbridge/Clock.h"

#include <ctime>

uint64_t tickMs()
{
    return uint64_t(monotonicNs() / 1000000);
}

int64_t monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepNs(int64_t nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    timespec span {};
    // tv_nsec must stay below one second, so 2500000000 ns becomes 2 s and 500000000 ns.
    span.tv_sec = time_t(nanoseconds / 1000000000);
    span.tv_nsec = long(nanoseconds % 1000000000);
    nanosleep(&span, nullptr);
}
