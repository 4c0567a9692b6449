// tessaro read, write and diff: a device's parameter set, on screen and in files.

#include "cli/cli_common.h"
#include "device/identify.h"
#include "device/param_file.h"
#include "device/register_io.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

namespace {

QString SaveFailure(const QString& file, const TParamFileStatus& st) {
    QString why = st.result == TParamFileResult::NotRegular       ? QStringLiteral("not a regular file")
                  : st.result == TParamFileResult::TooLarge       ? QStringLiteral("too large for a parameter file")
                  : st.result == TParamFileResult::Unreadable     ? QStringLiteral("the existing file cannot be read")
                  : st.result == TParamFileResult::WriteProtected ? QStringLiteral("write-protected")
                                                                  : QStringLiteral("cannot be written");
    if (!st.reason.isEmpty()) why += QStringLiteral(" (") + st.reason + ')';
    return QStringLiteral("%1: %2; it was left as it was").arg(file, why);
}

int ReadCmd(const TArgs& args) {
    const int address = Address(args);
    if (!args.positional.isEmpty())
        throw TFailure{ExitBadInput,
                       QStringLiteral("unexpected argument \"%1\"").arg(args.positional.first())};
    const QString file = args.Has(QStringLiteral("-o")) ? args.Value(QStringLiteral("-o")) : QString();
    if (args.Has(QStringLiteral("-o")) && file.isEmpty())
        throw TFailure{ExitBadInput, QStringLiteral("-o needs a file name")};
    if (!file.isEmpty()) {
        // Checked before any traffic: a target that can never take the file.
        const QFileInfo info(file);
        if (info.exists() && !info.isFile())
            throw TFailure{ExitFileError, QStringLiteral("%1: not a regular file").arg(file)};
        if (!info.absoluteDir().exists())
            throw TFailure{ExitFileError, QStringLiteral("%1: the folder does not exist").arg(file)};
        const TParamFileStatus target = CheckParameterFileTarget(file);
        if (!target.ok()) throw TFailure{ExitFileError, SaveFailure(file, target)};
    }
    TPortSession session(args);
    const TDevice d = OpenDevice(session, address);
    if (!file.isEmpty()) NeedFileKeys(d);
    AppState s = StateFor(d);
    TCliReporter reporter;
    TRegisterIO io(session.Port());
    if (!d.family->Receive(io, reporter, s))
        throw NoAnswer(session.Port(), d, reporter, QStringLiteral("reading the parameters"));
    if (file.isEmpty()) {
        for (const TParamValue& v : d.family->Describe(s))
            Out() << v.key << '=' << v.value << '\n';
        Out() << Qt::flush;
        return ExitOk;
    }
    const TParamFileStatus st = WriteParameterFile(file, s);
    if (!st.ok()) throw TFailure{ExitFileError, SaveFailure(file, st)};
    Out() << "Saved the parameters of " << FamilyName(d.code) << ' ' << CodeText(d.code) << " at address "
          << address << " to " << file << " [" << QString::fromLatin1(ParameterSection(d.code)) << ']'
          << Qt::endl;
    return ExitOk;
}

int WriteCmd(const TArgs& args) {
    const int address = Address(args);
    TParamFileCheck check;
    const TParameterFile file = ParameterFileArgument(args, &check);
    const bool dryRun = args.flags.contains(QStringLiteral("--dry-run"));
    TPortSession session(args);
    const TDevice d = OpenDevice(session, address);
    NeedFileKeys(d);
    AppState s = ReadFileFor(d, file, check);

    // The pages' checks; every report and every value it changed is shown.
    TCliReporter reporter;
    const QList<TParamValue> before = d.family->Describe(s);
    d.family->CheckRecord(reporter, s);
    const QList<TParamValue> checked = d.family->Describe(s);
    for (int i = 0; i < reporter.Count(); ++i)
        Out() << "check: " << reporter.Text(i) << '\n';
    for (int i = 0; i < checked.size(); ++i)
        if (checked[i].value != before[i].value)
            Out() << "corrected: " << checked[i].key << ' ' << before[i].text << " -> " << checked[i].text
                  << '\n';
    Out() << Qt::flush;

    if (dryRun) {
        Out() << "Would write to " << FamilyName(d.code) << ' ' << CodeText(d.code) << " at address "
              << address << ":\n";
        for (const TParamValue& v : checked)
            Out() << v.key << ": " << v.text << '\n';
        Out() << Qt::flush;
        return ExitOk;
    }

    TRegisterIO io(session.Port());
    {
        // A half-written set is worse than a late stop: Ctrl+C waits for the end of the writes
        // (each transfer is bounded), then ends the read-back.
        reporter.Clear();
        session.SetInterruptible(false);
        const bool written = d.family->Transmit(io, reporter, s);
        session.SetInterruptible(true);
        if (!written)
            throw NoAnswer(session.Port(), d, reporter,
                           QStringLiteral("writing the parameters; the device may hold part of the file"));
        if (session.Guard().Pending())
            throw TFailure{130, QStringLiteral("interrupted after all %1 values were written to address %2; "
                                               "they were not read back")
                                    .arg(checked.size())
                                    .arg(address)};
        AppState back = StateFor(d);
        if (!d.family->Receive(io, reporter, back)) {
            if (Signalled())
                throw TFailure{130, QStringLiteral("interrupted while reading back; all %1 values were "
                                                   "written to address %2")
                                        .arg(checked.size())
                                        .arg(address)};
            throw NoAnswer(session.Port(), d, reporter, QStringLiteral("reading back"));
        }
        const QList<TParamValue> read = d.family->Describe(back);
        int differ = 0;
        for (int i = 0; i < checked.size(); ++i) {
            if (read[i].value == checked[i].value) continue;
            ++differ;
            Out() << "differs: " << checked[i].key << " written " << checked[i].text << ", device "
                  << read[i].text << '\n';
        }
        Out() << Qt::flush;
        if (differ)
            throw TFailure{
                ExitDeviceError,
                QStringLiteral("address %1: %2 value(s) differ after writing").arg(address).arg(differ)};
        if (session.Guard().Pending())
            throw TFailure{130, QStringLiteral("interrupted after all %1 values were written to address %2 "
                                               "and read back unchanged")
                                    .arg(checked.size())
                                    .arg(address)};
    }
    Out() << "Wrote " << checked.size() << " values to " << FamilyName(d.code) << ' ' << CodeText(d.code)
          << " at address " << address << "; read back unchanged" << Qt::endl;
    return ExitOk;
}

int DiffCmd(const TArgs& args) {
    const int address = Address(args);
    TParamFileCheck check;
    const TParameterFile file = ParameterFileArgument(args, &check);
    TPortSession session(args);
    const TDevice d = OpenDevice(session, address);
    NeedFileKeys(d);
    const AppState fromFile = ReadFileFor(d, file, check);
    AppState fromDevice = StateFor(d);
    TCliReporter reporter;
    TRegisterIO io(session.Port());
    if (!d.family->Receive(io, reporter, fromDevice))
        throw NoAnswer(session.Port(), d, reporter, QStringLiteral("reading the parameters"));
    const QList<TParamValue> dev = d.family->Describe(fromDevice);
    const QList<TParamValue> fil = d.family->Describe(fromFile);
    int differ = 0;
    for (int i = 0; i < dev.size(); ++i) {
        if (dev[i].value == fil[i].value) continue;
        ++differ;
        Out() << dev[i].key << ": device " << dev[i].text << ", file " << fil[i].text << '\n';
    }
    Out() << Qt::flush;
    return differ ? ExitDifferent : ExitOk;
}

} // namespace

TCommand ReadCommand() {
    return TCommand{
        QStringLiteral("read"),
        QStringLiteral("tessaro read --port P --address A [-o FILE.par]\n"
                       "Reads the parameter set of the device at address A into FILE.par (the window\n"
                       "program's parameter file; other sections of the file are kept), or prints it\n"
                       "as KEY=value lines.\n") +
            kLineHelp,
        kLineOptions + QStringList{"--address", "-o"},
        {},
        ReadCmd};
}

TCommand WriteCommand() {
    return TCommand{
        QStringLiteral("write"),
        QStringLiteral("tessaro write --port P --address A FILE.par [--dry-run]\n"
                       "Checks the file's values as the window's pages do (every correction is\n"
                       "shown), writes them in the device's order, reads them back and reports every\n"
                       "value that differs. --dry-run shows what would be written and writes nothing.\n") +
            kLineHelp,
        kLineOptions + QStringList{"--address"},
        {"--dry-run"},
        WriteCmd};
}

TCommand DiffCommand() {
    return TCommand{
        QStringLiteral("diff"),
        QStringLiteral("tessaro diff --port P --address A FILE.par\n"
                       "Compares the device's parameters with the file, key by key, in the family's\n"
                       "units. Exit status 0: the same, 1: they differ.\n") +
            kLineHelp,
        kLineOptions + QStringList{"--address"},
        {},
        DiffCmd};
}

} // namespace cli
