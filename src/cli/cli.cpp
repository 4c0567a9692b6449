/*
 * Dispatches one tessaro command line: the first argument picks a command from the fixed list, and
 * the rest is parsed against that command's options and handed to its run function. A TFailure
 * thrown by the run becomes a one-line message on stderr and the exit status it carries. When a
 * signal was caught and the failure is a no-answer, the status is 130 instead.
 */
#include "cli/cli.h"

#include "cli/cli_common.h"

using namespace cli;

namespace {

QList<TCommand> Commands() {
    return {ScanCommand(), InfoCommand(), ReadCommand(), WriteCommand(), DiffCommand(), WatchCommand(),
            ReportCommand(), DiagCommand()};
}

void PrintUsage(QTextStream& s) {
    s << "Usage: tessaro COMMAND [OPTIONS]\n"
         "Service work on sensors over a Modbus RTU line.\n\nCommands:\n";
    // Only the first line of each command's usage text goes into the list.
    for (const TCommand& c : Commands())
        s << "  " << c.usage.section(QLatin1Char('\n'), 0, 0) << '\n';
    s << "\nEvery command that opens a port takes --trace: each frame on stderr.\n"
         "\"tessaro COMMAND --help\" describes a command.\n"
         "Exit status: 0 success, 1 diff found differences, 2 bad input, 3 no answer,\n"
         "4 device error, 5 file error, 130 interrupted (Ctrl+C, SIGTERM).\n"
      << Qt::flush;
}

} // namespace

int RunTessaroCli(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        PrintUsage(Err());
        return ExitBadInput;
    }
    const QString name = arguments.first();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        PrintUsage(Out());
        return ExitOk;
    }
    if (name == QLatin1String("--version")) {
        Out() << "tessaro " << TESSARO_VERSION << Qt::endl;
        return ExitOk;
    }
    for (const TCommand& c : Commands()) {
        if (c.name != name) continue;
        const QStringList rest = arguments.mid(1);
        // A help switch anywhere after the command name is checked before parsing, so "scan
        // --bogus -h" prints the usage instead of an unknown-option error.
        if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
            Out() << "Usage: " << c.usage << Qt::flush;
            return ExitOk;
        }
        TArgs args;
        QString error;
        if (!ParseArgs(c, rest, &args, &error)) {
            Err() << "tessaro " << name << ": " << Printable(error) << Qt::endl;
            return ExitBadInput;
        }
        try {
            // The command's own status is returned unchanged; only TFailure is caught, and other
            // exception types pass through.
            return c.run(args);
        } catch (const TFailure& f) {
            // A transfer that a signal ended is no failure of the device.
            const bool interrupted = Signalled() && f.status == ExitNoAnswer;
            Err() << "tessaro " << name << ": " << (interrupted ? QStringLiteral("interrupted: ") : QString())
                  << Printable(f.message) << Qt::endl;
            return interrupted ? 130 : f.status;
        }
    }
    Err() << "tessaro: unknown command \"" << Printable(name) << "\"" << Qt::endl;
    PrintUsage(Err());
    return ExitBadInput;
}
