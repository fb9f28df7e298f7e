#pragma once

// Tells the user about a problem of the host bridge: writes the line
// "Warning: " + message to stderr and, when $KORVANE_HOSTBRIDGE_WARNINGS names
// a file, appends the same line to it (created 0600 when missing). Line breaks
// and other control characters in the message become spaces, so each warning
// stays one line. Returns at once; failures to write are ignored.
void ShowWarning(const char* message);
