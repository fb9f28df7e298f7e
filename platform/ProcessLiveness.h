#pragma once

#include <string>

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

// 24 lower-case hexadecimal digits that name this process in the names of
// the files it makes: 8 of its id, then 16 of its start time (all "f" when
// it cannot be read), so that a later run tells the files of a process that
// is gone. Any thread.
std::string processMark();

// The process that a name's 40 lower-case hexadecimal digits tell, its mark
// (see processMark) followed by 16 more: true with its id and start time (-1
// when unknown); false for any other text. Any thread.
bool readProcessMark(const std::string& digits, long long* processId, long long* startTime);
