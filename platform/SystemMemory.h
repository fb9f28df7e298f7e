#pragma once

// The machine's physical memory in bytes, as the system reports it; 0 when
// it reports none. Any thread.
unsigned long long physicalMemoryBytes();
