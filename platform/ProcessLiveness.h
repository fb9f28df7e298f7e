#pragma once

// The moment a process started, as the kernel counts it (clock ticks since
// the system started); -1 when there is no such process or it cannot be
// read. Together with the process id it names one process: an id is used
// again, the pair is not. Any thread.
long long processStartTime(long long processId);

// Whether the process that wrote a session file still runs: a process with
// that id that started at `startTime`, whichever program it runs (another
// build or version of the program shares the session folder). A writer that
// recorded no start time (`startTime` below 0, a file of an older build)
// counts as running while any process has its id, so that the files of a
// live instance are never taken for orphans. An id of 0 or below never
// runs. Any thread.
bool isWriterRunning(long long processId, long long startTime);
