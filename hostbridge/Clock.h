#pragma once

#include <cstdint>

// The clocks the host bridge shares with the editor's process. Both read
// CLOCK_MONOTONIC, which every process of the machine sees alike.

// Milliseconds since an arbitrary start shared by all processes. Never
// decreases. The ticks stored in the shared block use this clock.
uint64_t tickMs();

// The same clock in nanoseconds, for deadlines finer than a tick.
int64_t monotonicNs();

// Sleeps about the given time (nothing for 0 or less); a signal may end the
// sleep early.
void sleepNs(int64_t nanoseconds);
