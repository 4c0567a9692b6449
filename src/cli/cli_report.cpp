// tessaro report: the service report of a device as a PDF, optionally with the differences
// to a reference parameter file.

#include "cli/cli_common.h"
#include "device/identify.h"
#include "device/param_file.h"
#include "device/register_io.h"
#include "report/service_report.h"
#include "store/settings.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

namespace {

// Checks every option and the output path before opening the port. It then opens the device,
// re-identifies it, reads all its parameters, writes the PDF and prints a summary. Every failure
// leaves as a TFailure carrying its exit code.
int ReportCmd(const TArgs& args) {
    const int address = Address(args);
    if (!args.positional.isEmpty())
        throw TFailure{ExitBadInput, QStringLiteral("unexpected argument \"%1\"").arg(args.positional.first())};
    const QString out = args.Value(QStringLiteral("-o"));
    if (out.isEmpty()) throw TFailure{ExitBadInput, QStringLiteral("-o REPORT.pdf is missing")};
    const QString lang = args.Value(QStringLiteral("--language"), QStringLiteral("de")).toLower();
    if (lang != QLatin1String("de") && lang != QLatin1String("en"))
        throw TFailure{ExitBadInput, QStringLiteral("--language must be de or en")};
    // "--language EN" is lowered to "en" and gives 2; "de" or no option gives 1.
    const int language = lang == QLatin1String("en") ? 2 : 1;
    {
        // Checked before any traffic: a target that can never take the report.
        const QFileInfo info(out);
        // A folder named REPORT.pdf, for example, is refused here instead of after the whole read.
        if (info.exists() && !info.isFile())
            throw TFailure{ExitFileError, QStringLiteral("%1: not a regular file").arg(out)};
        if (!info.absoluteDir().exists())
            throw TFailure{ExitFileError, QStringLiteral("%1: the folder does not exist").arg(out)};
    }
    TParamFileCheck check;
    // Read once: the file compared is the file checked, even if it is replaced meanwhile.
    TParameterFile referenceFile;
    if (args.Has(QStringLiteral("--compare"))) {
        if (args.Value(QStringLiteral("--compare")).isEmpty())
            throw TFailure{ExitBadInput, QStringLiteral("--compare needs a file name")};
        referenceFile = ReadParameterFileOnce(args.Value(QStringLiteral("--compare")), &check);
    }
    // An empty name means no comparison from here on; every later reference check tests it.
    const QString reference = referenceFile.name;

    TPortSession session(args);
    // The line's counters of this run go into the report.
    const ::THealthCounters& health = session.Health();
    const TDevice d = OpenDevice(session, address);
    AppState fromFile;
    if (!reference.isEmpty()) {
        // The reference file can only be turned into a device state once the opened device d is
        // known.
        NeedFileKeys(d);
        fromFile = ReadFileFor(d, referenceFile, check);
    }
    TIdentification id;
    // IdentifyDevice gets only the port, so the module address has to be set on it first.
    session.Port().SetModID(uint8_t(address));
    const int identified = IdentifyDevice(session.Port(), id);
    // Result 32 with no product code at all counts as no answer.
    if (identified == 32 && !id.ProductCode)
        throw TFailure{ExitNoAnswer, QStringLiteral("address %1: no answer").arg(address)};
    // A product code that differs from the one OpenDevice saw fails the command, so the report
    // never mixes two devices.
    if (identified == 37 || id.ProductCode != d.code)
        throw TFailure{ExitDeviceError, QStringLiteral("address %1: the product code changed").arg(address)};
    // A missing temperature or version is shown as "N.A.", as the window shows it.

    AppState device = StateFor(d);
    TCliReporter reporter;
    TRegisterIO io(session.Port());
    // The family reads the whole parameter set into device; a false result becomes a no-answer
    // failure naming this step.
    if (!d.family->Receive(io, reporter, device))
        throw NoAnswer(session.Port(), d, reporter, QStringLiteral("reading the parameters"));

    TReportSource src;
    src.language = language;
    src.fahrenheit = device.UseFahrenheit;
    src.note = args.Value(QStringLiteral("--note"));
    src.port = args.Value(QStringLiteral("--port"));
    src.address = address;
    src.identification = &id;
    src.family = d.family.get();
    src.device = &device;
    // A null reference tells the report builder to leave out the comparison.
    src.reference = reference.isEmpty() ? nullptr : &fromFile;
    src.referenceFile = reference;
    // Only this address's share of the line counters goes into the report.
    src.health = &health.Address(uint8_t(address));
    TReportContent content = BuildReportContent(src);
    // Branding from the program folder may replace the logo path and colour in content.
    ReadReportBranding(ProgramFolder(), &content.logoPath, &content.brandColor);

    QString why;
    // WriteServiceReport fills why when it fails.
    if (!WriteServiceReport(out, content, &why))
        throw TFailure{ExitFileError, QStringLiteral("%1: %2; nothing was written").arg(out, why)};
    int differ = 0;
    // With 40 parameters of which 3 have differs() true, the summary below prints "3 value(s)
    // differ".
    for (const TParamComparison& p : content.parameters) differ += p.differs() ? 1 : 0;
    Out() << "Wrote the report of " << FamilyName(d.code) << ' ' << CodeText(d.code) << " at address " << address
          << " to " << Printable(out);
    if (!reference.isEmpty()) Out() << "; " << differ << " value(s) differ from " << Printable(reference);
    Out() << Qt::endl;
    return ExitOk;
}

}  // namespace

TCommand ReportCommand() {
    // Besides the line options, the command accepts only the five options listed, and its empty
    // list takes no flags.
    return TCommand{
        QStringLiteral("report"),
        QStringLiteral("tessaro report --port P --address A [--compare FILE.par] [--note TEXT]\n"
                       "               [--language de|en] -o REPORT.pdf\n"
                       "Writes a service report of the device at address A as a PDF: identification,\n"
                       "the whole parameter set by the family's pages and, with --compare, the values\n"
                       "that differ from FILE.par. German unless --language en.\n") +
            kLineHelp,
        kLineOptions + QStringList{"--address", "--compare", "--note", "--language", "-o"},
        {},
        ReportCmd};
}

}  // namespace cli
