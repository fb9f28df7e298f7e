#pragma once

// Whether the process that wrote a session file still runs: a process with
// this id exists and runs the same executable as the calling process. An id
// of 0 or below, a process of another program, and a process whose
// executable cannot be read (another user's) all count as not running, so a
// test that cannot decide treats the file as orphaned. Any thread.
bool isOwnProgramRunning(long long processId);
