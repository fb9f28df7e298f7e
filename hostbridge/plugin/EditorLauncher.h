#pragma once

// Starts the editor without waiting for it. arguments is the editor's
// argument list, null-terminated, arguments[0] being the path of the
// executable; no shell sees any of it, so no path or text can change what
// runs. The editor inherits the environment and the standard streams; every
// other descriptor of the host bridge is closed on exec. A detached thread
// reaps the editor when it ends (this library is never unloaded, so the
// thread's code stays). False when the editor could not be started.
bool startEditor(const char* const arguments[]);

// Tests replace how the editor is started, to see what would run; null
// restores the real start.
using EditorStarter = bool (*)(const char* const arguments[]);
void setEditorStarterForTesting(EditorStarter starter);
