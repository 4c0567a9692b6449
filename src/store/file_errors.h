#pragma once
// What the file writers (settings and parameter files, the measurement log) share about
// failed writes: the system's text for an error number, and a file-size limit that turns
// into a write error instead of ending the program.

#include <QString>

// The system's text for an errno value, in the user's locale.
QString ErrnoText(int err);

// Without this a write beyond the file-size limit would end the program with SIGXFSZ;
// ignored, the write fails with EFBIG and is reported like any other write error. A handler
// of the program's own is left alone. Called before each write session; cheap to repeat.
void IgnoreFileSizeSignal();
