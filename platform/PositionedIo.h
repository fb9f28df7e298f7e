#pragma once

#include <cstdint>

// Reads and writes at a file position that see a whole transfer through:
// calls the system interrupted are made again and a short transfer goes on
// from where it stopped. Any thread; the descriptor stays the caller's.

// Writes all `bytes` from `data` at `offset`. False with errno set when the
// system refuses the rest (ENOSPC when it wrote nothing and gave no reason).
bool writeAllAt(int fd, int64_t offset, const void* data, int64_t bytes);

// Reads `bytes` into `data` from `offset`: the count read, fewer only where
// the file ends, or -1 with errno set.
int64_t readAllAt(int fd, int64_t offset, void* data, int64_t bytes);
