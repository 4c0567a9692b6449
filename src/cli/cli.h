#pragma once
// The "tessaro" command line: service work on the program's core, without a window.

#include <QStringList>

// Exit statuses of every command.
enum TExitStatus {
    ExitOk = 0,
    ExitDifferent = 1,   // diff: device and file differ
    ExitNoAnswer = 3,    // the device did not answer
    ExitDeviceError = 4, // the device answered with an error or is of no known family
    ExitBadInput = 2,    // wrong options, a port that cannot be opened, a file of another family
    ExitFileError = 5,   // a file that cannot be read or written
};

// Runs one command line (without the program name); output goes to stdout, errors to stderr.
int RunTessaroCli(const QStringList& arguments);
