// tessaro read, write and diff: a device's parameter set, on screen and in files.

#include "cli/cli_common.h"
#include "cli/cli_output.h"
#include "device/identify.h"
#include "device/param_file.h"
#include "device/register_io.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>

namespace cli {

namespace {

// Each known failure has its own reason, and any other result falls to "cannot be written". A
// detail is appended in parentheses, as in "x.par: write-protected (detail); it was left as it
// was".
QString SaveFailure(const QString& file, const TParamFileStatus& st) {
    QString why = st.result == TParamFileResult::NotRegular       ? QStringLiteral("not a regular file")
                  : st.result == TParamFileResult::TooLarge       ? QStringLiteral("too large for a parameter file")
                  : st.result == TParamFileResult::Unreadable     ? QStringLiteral("the existing file cannot be read")
                  : st.result == TParamFileResult::WriteProtected ? QStringLiteral("write-protected")
                                                                  : QStringLiteral("cannot be written");
    if (!st.reason.isEmpty()) why += QStringLiteral(" (") + st.reason + ')';
    return QStringLiteral("%1: %2; it was left as it was").arg(file, why);
}

// Without -o, prints the device's parameter set in the chosen format. With -o, it checks the
// target first, then reads the device and saves the set to the file.
int ReadCmd(const TArgs& args) {
    const int address = Address(args);
    if (!args.positional.isEmpty())
        throw TFailure{ExitBadInput,
                       QStringLiteral("unexpected argument \"%1\"").arg(args.positional.first())};
    // An -o given without a value is refused, so an empty name never falls through to printing.
    const QString file = args.Has(QStringLiteral("-o")) ? args.Value(QStringLiteral("-o")) : QString();
    if (args.Has(QStringLiteral("-o")) && file.isEmpty())
        throw TFailure{ExitBadInput, QStringLiteral("-o needs a file name")};
    const TFormat format = FormatOf(args);
    // FormatOf runs first, so a bad --format value is reported before this conflict.
    if (!file.isEmpty() && args.Has(QStringLiteral("--format")))
        throw TFailure{ExitBadInput, QStringLiteral("--format is for printing the set; -o writes a parameter file")};
    if (!file.isEmpty()) {
        // Checked before any traffic: a target that can never take the file.
        const QFileInfo info(file);
        // An existing folder or other non-file is refused, as is a folder that does not exist,
        // before CheckParameterFileTarget adds its own checks.
        if (info.exists() && !info.isFile())
            throw TFailure{ExitFileError, QStringLiteral("%1: not a regular file").arg(file)};
        if (!info.absoluteDir().exists())
            throw TFailure{ExitFileError, QStringLiteral("%1: the folder does not exist").arg(file)};
        const TParamFileStatus target = CheckParameterFileTarget(file);
        if (!target.ok()) throw TFailure{ExitFileError, SaveFailure(file, target)};
    }
    TPortSession session(args);
    const TDevice d = OpenDevice(session, address);
    // The device must have file keys only when a file is written; printing works without them.
    if (!file.isEmpty()) NeedFileKeys(d);
    // A fresh state of the device's family, which Receive fills from the device.
    AppState s = StateFor(d);
    TCliReporter reporter;
    TRegisterIO io(session.Port());
    // On failure the reporter's messages go into the NoAnswer failure that is thrown.
    if (!d.family->Receive(io, reporter, s))
        throw NoAnswer(session.Port(), d, reporter, QStringLiteral("reading the parameters"));
    if (file.isEmpty()) {
        PrintParameters(address, d.family->Name(), d.family->Describe(s), format);
        return ExitOk;
    }
    // On failure nothing is claimed as saved; SaveFailure explains the status.
    const TParamFileStatus st = WriteParameterFile(file, s);
    if (!st.ok()) throw TFailure{ExitFileError, SaveFailure(file, st)};
    Out() << "Saved the parameters of " << FamilyName(d.code) << ' ' << CodeText(d.code) << " at address "
          << address << " to " << Printable(file) << " [" << QString::fromLatin1(ParameterSection(d.code)) << ']'
          << Qt::endl;
    return ExitOk;
}

// One line of the summary of a write to several devices.
struct TWriteRow {
    // Stays 0 for devices whose failure came before the family was known.
    int address = 0;
    QString family;
    // Stays ExitOk unless a failure is caught, and holds the status the summary prints.
    int status = ExitOk;
    // Keys whose values the checks changed.
    QStringList corrected;
    // Values that read back differently, set before the failure is thrown so the summary shows it.
    int differences = 0;
};

// The file to one device: checked, written, read back. A failure is thrown.
void WriteTo(TPortSession& session, int address, const TParameterFile& file, const TParamFileCheck& check, bool dryRun,
             TWriteRow* row) {
    // Reads the file's values into a state for this device's family, then lets the family's checks
    // correct them.
    const TDevice d = OpenDevice(session, address);
    row->family = d.family->Name();
    NeedFileKeys(d);
    AppState s = ReadFileFor(d, file, check);

    // The pages' checks; every report and every value it changed is shown.
    TCliReporter reporter;
    // Compared index by index with the values after the checks. This needs Describe to give the
    // same keys in the same order for one family.
    const QList<TParamValue> before = d.family->Describe(s);
    d.family->CheckRecord(reporter, s);
    const QList<TParamValue> checked = d.family->Describe(s);
    for (int i = 0; i < reporter.Count(); ++i)
        Out() << "check: " << reporter.Text(i) << '\n';
    for (int i = 0; i < checked.size(); ++i) {
        // Only changed values are recorded and printed, with their text before and after.
        if (checked[i].value == before[i].value) continue;
        row->corrected << checked[i].key;
        Out() << "corrected: " << checked[i].key << ' ' << before[i].text << " -> " << checked[i].text << '\n';
    }
    Out() << Qt::flush;

    // A dry run prints the checked values and returns; nothing is written to the device.
    if (dryRun) {
        Out() << "Would write to " << FamilyName(d.code) << ' ' << CodeText(d.code) << " at address "
              << address << ":\n";
        for (const TParamValue& v : checked)
            Out() << v.key << ": " << v.text << '\n';
        Out() << Qt::flush;
        return;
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
        // The write finished but a signal is pending, so it stops before verifying, with status
        // 130.
        if (session.Guard().Pending())
            throw TFailure{130, QStringLiteral("interrupted after all %1 values were written to address %2; "
                                               "they were not read back")
                                    .arg(checked.size())
                                    .arg(address)};
        // Read into a new state so that no written value can stand in for the device's.
        AppState back = StateFor(d);
        if (!d.family->Receive(io, reporter, back)) {
            // A read-back that failed while a signal was caught counts as interrupted, not as no
            // answer.
            if (Signalled())
                throw TFailure{130, QStringLiteral("interrupted while reading back; all %1 values were "
                                                   "written to address %2")
                                        .arg(checked.size())
                                        .arg(address)};
            throw NoAnswer(session.Port(), d, reporter, QStringLiteral("reading back"));
        }
        const QList<TParamValue> read = d.family->Describe(back);
        int differ = 0;
        // Compared with the values after the checks, as written, not with the file's raw values.
        for (int i = 0; i < checked.size(); ++i) {
            if (read[i].value == checked[i].value) continue;
            ++differ;
            Out() << "differs: " << checked[i].key << " written " << checked[i].text << ", device "
                  << read[i].text << '\n';
        }
        Out() << Qt::flush;
        row->differences = differ;
        if (differ)
            throw TFailure{
                ExitDeviceError,
                QStringLiteral("address %1: %2 value(s) differ after writing").arg(address).arg(differ)};
        // A signal that came during a read-back that still completed: the values are verified, and
        // the status is still 130.
        if (session.Guard().Pending())
            throw TFailure{130, QStringLiteral("interrupted after all %1 values were written to address %2 "
                                               "and read back unchanged")
                                    .arg(checked.size())
                                    .arg(address)};
    }
    Out() << "Wrote " << checked.size() << " values to " << FamilyName(d.code) << ' ' << CodeText(d.code)
          << " at address " << address << "; read back unchanged" << Qt::endl;
}

// The summary's word for each exit status. ExitBadInput reads "not in the file"; unknown statuses
// print as "status N".
QString WriteResultText(int status, bool dryRun) {
    switch (status) {
    case ExitOk: return dryRun ? QStringLiteral("checked") : QStringLiteral("written");
    case ExitBadInput: return QStringLiteral("not in the file");
    case ExitNoAnswer: return QStringLiteral("no answer");
    case ExitDeviceError: return QStringLiteral("device error");
    case ExitFileError: return QStringLiteral("file error");
    case 130: return QStringLiteral("interrupted");
    default: return QStringLiteral("status %1").arg(status);
    }
}

// Writes the file to each listed address through WriteTo. One address lets its failure propagate;
// several give a row each and a summary table, and the worst status is returned.
int WriteCmd(const TArgs& args) {
    const QList<int> addresses = Addresses(args);
    TParamFileCheck check;
    const TParameterFile file = ParameterFileArgument(args, &check);
    const bool dryRun = args.flags.contains(QStringLiteral("--dry-run"));
    TPortSession session(args);
    // With one address no table is printed; a failure is thrown straight to the caller.
    if (addresses.size() == 1) {
        TWriteRow row;
        WriteTo(session, addresses.first(), file, check, dryRun, &row);
        return ExitOk;
    }
    // Several devices: each one's failure is reported and the next one goes on; Ctrl+C ends
    // the batch after the device being written.
    QList<TWriteRow> rows;
    int worst = ExitOk;
    {
        TSignalGuard& guard = session.Guard();
        bool interrupted = false;
        // Every address gets a row. Those left after an interrupt get status 130 without being
        // touched, and their family shows as "-".
        for (const int address : addresses) {
            TWriteRow row;
            row.address = address;
            if (interrupted || guard.Pending()) {
                interrupted = true;
                row.status = 130;
            } else {
                Out() << "== address " << address << " ==" << Qt::endl;
                try {
                    WriteTo(session, address, file, check, dryRun, &row);
                } catch (const TFailure& f) {
                    // As for one device: a transfer that a signal ended is no failure of the device.
                    row.status = Signalled() && f.status == ExitNoAnswer ? 130 : f.status;
                    Err() << "tessaro write: " << Printable(f.message) << Qt::endl;
                    interrupted = row.status == 130;
                }
            }
            // The numerically largest status of all rows is the exit status.
            worst = std::max(worst, row.status);
            rows << row;
        }
    }
    // A negative width in QString::arg pads on the right, so "Address" fills 7 columns,
    // left-aligned.
    const QString format = QStringLiteral("%1 %2 %3 %4 %5\n");
    Out() << '\n' << format.arg("Address", -7).arg("Family", -6).arg("Result", -15).arg("Differences", -11).arg("Corrected");
    for (const TWriteRow& r : rows)
        Out() << format.arg(r.address, -7)
                     .arg(r.family.isEmpty() ? QStringLiteral("-") : r.family, -6)
                     .arg(WriteResultText(r.status, dryRun), -15)
                     .arg(r.differences, -11)
                     .arg(r.corrected.isEmpty() ? QStringLiteral("-") : r.corrected.join(QLatin1Char(',')));
    Out() << Qt::flush;
    return worst;
}

// Reads the device's set and the file's set into states of the same family and compares them
// position by position, by value. Each difference is printed with both texts.
int DiffCmd(const TArgs& args) {
    const int address = Address(args);
    const TFormat format = FormatOf(args);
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
    QList<TDifference> differences;
    for (int i = 0; i < dev.size(); ++i)
        if (dev[i].value != fil[i].value) differences.append({dev[i].key, dev[i].text, fil[i].text});
    PrintDifferences(address, d.family->Name(), differences, format);
    // ExitDifferent when at least one value differs, ExitOk when none does.
    return differences.isEmpty() ? ExitOk : ExitDifferent;
}

} // namespace

// Registers read with the line options, --address, -o and --format, and no flags.
TCommand ReadCommand() {
    return TCommand{
        QStringLiteral("read"),
        QStringLiteral("tessaro read --port P --address A [-o FILE.par | --format text|csv|json]\n"
                       "Reads the parameter set of the device at address A into FILE.par (the window\n"
                       "program's parameter file; other sections of the file are kept), or prints it\n"
                       "as KEY=value lines (csv and json: key, file value and the value with its unit).\n") +
            kFormatHelp + kLineHelp,
        kLineOptions + QStringList{"--address", "-o", "--format"},
        {},
        ReadCmd};
}

// Registers write, taking --address as a list, with --dry-run as its only flag.
TCommand WriteCommand() {
    return TCommand{
        QStringLiteral("write"),
        QStringLiteral("tessaro write --port P --address LIST FILE.par [--dry-run]\n"
                       "Checks the file's values as the window's pages do (every correction is\n"
                       "shown), writes them in the device's order, reads them back and reports every\n"
                       "value that differs. --dry-run shows what would be written and writes nothing.\n"
                       "--address 1,3,5-8 writes the file to each device in turn and ends with a\n"
                       "summary table; the exit status is the worst of all.\n") +
            kLineHelp,
        kLineOptions + QStringList{"--address"},
        {"--dry-run"},
        WriteCmd};
}

// Registers diff with the line options, --address and --format, and no flags.
TCommand DiffCommand() {
    return TCommand{
        QStringLiteral("diff"),
        QStringLiteral("tessaro diff --port P --address A FILE.par [--format text|csv|json]\n"
                       "Compares the device's parameters with the file, key by key, in the family's\n"
                       "units. Exit status 0: the same, 1: they differ.\n") +
            kFormatHelp + kLineHelp,
        kLineOptions + QStringList{"--address", "--format"},
        {},
        DiffCmd};
}

} // namespace cli
