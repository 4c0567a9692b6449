// The command line checks a parameter file's values before writing them; the window writes
// what its pages make of them. For every key of every family and a spread of values, both
// must send the same record.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "device/device_family.h"
#include "device/param_file.h"
#include "families/coil/coil_pages.h"
#include "families/family.h"
#include "families/opt/opt_pages.h"
#include "families/pyr/pyr_pages.h"
#include "families/spot/spot_pages.h"
#include "store/report.h"

#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// Swallows every report, so the command-line side can run its checks without sending anything to
// the window's message line.
class NoReports : public IReporter {
public:
    void ReportError(int, const QString&) override {}
    void ClearMeldungen() override {}
};

// Pairs a simulated port name with a function that picks that family's pages out of the form.
struct TFamilyPort {
    const char* port;
    TFamily* (*family)(TMainForm&);
};

// Lets the test framework print a parameter by its port name alone.
void PrintTo(const TFamilyPort& c, std::ostream* os) { *os << c.port; }

class CheckParity : public SimWindow, public ::testing::WithParamInterface<TFamilyPort> {};

TEST_P(CheckParity, TheCommandLineWritesWhatThePagesWrite) {
    const TFamilyPort& c = GetParam();
    StartOn(c.port, tsim::DeviceConfig());
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    const uint16_t code = Form().State().ProductCode;
    ASSERT_NE(code, 0);
    TFamily* pages = c.family(Form());
    ASSERT_NE(pages, nullptr);
    const std::unique_ptr<TDeviceFamily> checks = MakeDeviceFamily(code);
    QTemporaryDir dir;
    const QString file = dir.filePath("probe.par");
    const QByteArray section = ParameterSection(code);
    const int32_t probes[] = {-600000, -40001, -1, 0, 1, 2, 3, 5, 13, 99, 12005, 60001, 70000, 600000};
    int compared = 0;
    for (const TParamKeyInfo& k : checks->Keys()) {
        for (const int32_t v : probes) {
            // Boolean keys only get the probes 0 and 1; every other value is skipped for them.
            if (k.boolean && v != 0 && v != 1) continue;
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The file holds one section and one key in upper case; for v = 13 the key line reads
            // KEY=13.
            f.write("[" + section + "]\n" + k.key.toUpper().toLatin1() + "=" + QByteArray::number(v) + "\n");
            f.close();
            // As the command line: the file's record, checked.
            AppState cli;
            cli.CurrentLanguage = 2;
            cli.ProductCode = code;
            ASSERT_TRUE(ReadParameterFile(file, cli).ok());
            NoReports quiet;
            // The quiet reporter takes the check's errors, so only the window side reports through
            // the form.
            checks->CheckRecord(quiet, cli);
            // As the window: loaded onto the pages, taken back from them, checked.
            AppState& s = Form().State();
            ASSERT_TRUE(ReadParameterFile(file, s).ok());
            pages->ShowLoaded();
            pages->Dialog2Parameter();
            checks->CheckRecord(Form(), s);
            Codes();
            // Both records are described the same way and compared entry by entry on the value;
            // the texts appear only in the failure message.
            const QList<TParamValue> a = checks->Describe(cli), b = checks->Describe(s);
            ASSERT_EQ(a.size(), b.size());
            for (int i = 0; i < a.size(); ++i)
                EXPECT_EQ(a[i].value, b[i].value)
                    << c.port << " " << k.key.toStdString() << "=" << v << ": " << a[i].key.toStdString()
                    << " command line " << a[i].text.toStdString() << ", pages " << b[i].text.toStdString();
            ++compared;
        }
    }
    // Guards against a family whose key list or probe filter left almost nothing compared.
    EXPECT_GT(compared, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Families, CheckParity,
    ::testing::Values(TFamilyPort{"SIM-OPT", [](TMainForm& f) -> TFamily* { return f.OPTFamily; }},
                      TFamilyPort{"SIM-COIL", [](TMainForm& f) -> TFamily* { return f.COILFamily; }},
                      TFamilyPort{"SIM-PYR", [](TMainForm& f) -> TFamily* { return f.PYRFamily; }},
                      TFamilyPort{"SIM-SPOT", [](TMainForm& f) -> TFamily* { return f.SPOTFamily; }}),
    [](const auto& info) { return std::string(info.param.port).substr(4); });

}  // namespace
