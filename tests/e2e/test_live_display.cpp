// The live display end to end on the simulated laser sensor: what goes over the line from
// start to stop, at which address, with which pauses; a device that falls silent; device
// operations that arrive while a measurement holds the port; the measurement log.

#include "e2e/live_fixture.h"

#include "ui/prompts.h"
#include "device/transfer.h"
#include "store/settings.h"
#include "ui/panel.h"
#include "widgets/chart.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

const int kTick[] = {131, 128, 10, 11, 122, 126};  // the reads of one tick, in order

// Splits the device's log into the reads of whole ticks; `rest` gets what follows them.
std::vector<std::vector<tsim::RequestRecord>> TickGroups(const std::vector<tsim::RequestRecord>& log, size_t from,
                                                         size_t* rest) {
    std::vector<std::vector<tsim::RequestRecord>> groups;
    size_t i = from;
    while (i + 6 <= log.size()) {
        bool whole = true;
        for (int k = 0; k < 6; ++k)
            whole = whole && log[i + k].function == 3 && log[i + k].reg == kTick[k] && log[i + k].count == 1;
        if (!whole) break;
        groups.emplace_back(log.begin() + long(i), log.begin() + long(i + 6));
        i += 6;
    }
    *rest = i;
    return groups;
}

class LiveDisplay : public LiveWindow {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override {
        LiveWindow::TearDown();
        QLocale::setDefault(QLocale::c());
    }

    void LogTo(const QString& file, bool append = false) {
        AppState& s = Form().State();
        Display().CheckBox20->setChecked(true);  // "Protokollieren"
        ASSERT_TRUE(s.UseProtocoll);
        s.ProtocollFileName = file;
        s.ProtocollDate = true;
        s.ProtocollTime = true;
        s.ProtocollSeparator = ';';
        s.ProtocollAppend = append;
    }

    QTemporaryDir fDir;
};

TEST_F(LiveDisplay, StartTicksAndStopGoOverTheLineAsSpecifiedAndTheLogIsComplete) {
    Connect();
    ASSERT_TRUE(fDir.isValid());
    const QString logFile = fDir.filePath("live.csv");
    LogTo(logFile);
    Form().RadioGroup2->SetItemIndex(1);  // continuous measurement: register 119
    Opt().Edit1->setText("2");            // an unsaved change goes to the device first
    ASSERT_TRUE(Form().State().ParamsChanged);
    Codes();
    Sim().clearLog();

    Display().Button5->click();
    ASSERT_TRUE(Form().State().MeasurementRunning);
    EXPECT_FALSE(Display().Button5->isEnabled());
    EXPECT_TRUE(Display().Button6->isEnabled());
    EXPECT_FALSE(Display().CheckBox20->isEnabled());
    ASSERT_TRUE(WaitTicks(5));
    Display().Button6->click();
    EXPECT_FALSE(Display().Button6->isEnabled());
    ASSERT_TRUE(WaitStopped());
    EXPECT_TRUE(Codes().empty());

    const std::vector<tsim::RequestRecord> log = Sim().requestLog();
    for (const tsim::RequestRecord& q : log) EXPECT_EQ(q.outcome, tsim::Outcome::Answered) << tsim::DescribeRequest(q);
    ASSERT_GT(log.size(), 10u);
    EXPECT_EQ(log[0].function, 3);
    EXPECT_EQ(log[0].reg, 9);
    // The pending transmit, ending with its last register, then the start command.
    size_t i = 1;
    bool sawMittelwert = false;
    while (i < log.size() && !(log[i].function == 6 && log[i].reg == 244)) {
        EXPECT_EQ(log[i].function, 6) << tsim::DescribeRequest(log[i]);
        if (log[i].reg == 112) sawMittelwert = log[i].values.at(0) == 2;
        ++i;
    }
    EXPECT_TRUE(sawMittelwert);
    ASSERT_LT(i + 1, log.size());
    EXPECT_EQ(log[i + 1].function, 6);
    EXPECT_EQ(log[i + 1].reg, 119);
    EXPECT_EQ(log[i + 1].values, std::vector<uint16_t>{0});
    EXPECT_FALSE(Form().State().ParamsChanged);

    size_t rest = 0;
    const auto ticks = TickGroups(log, i + 2, &rest);
    ASSERT_GE(ticks.size(), 5u);
    for (size_t k = 1; k < ticks.size(); ++k)
        EXPECT_GE(ticks[k].front().timeMs - ticks[k - 1].back().timeMs, 100) << "between ticks " << k - 1 << " and " << k;
    // After "Stopp" exactly one stop write with 0, and nothing after it.
    ASSERT_EQ(rest + 1, log.size());
    EXPECT_TRUE(IsStopWrite(log[rest]));
    EXPECT_EQ(log[rest].values, std::vector<uint16_t>{0});
    EXPECT_FALSE(Sim().model().measuring());

    EXPECT_FALSE(Form().COMPort1->PortOk());
    EXPECT_FALSE(Form().State().PortBusy);
    EXPECT_FALSE(Form().State().LogOpen);
    EXPECT_FALSE(Form().State().DisplayBusy);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // none of the start's cursors is left
    EXPECT_EQ(Display().Edit6->text(), "OFF");
    EXPECT_EQ(Form().ProgressBar1->value(), 0);
    EXPECT_TRUE(Display().Button5->isEnabled());

    // One line per tick, CR LF, header once.
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());
    ASSERT_EQ(lines.size(), qsizetype(ticks.size()) + 1);
    EXPECT_EQ(lines[0], "Date;Time;Value\r");
    const QRegularExpression line(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4};\\d\\d:\\d\\d:\\d\\d;\\d+\\r$"));
    for (int k = 1; k < lines.size(); ++k) EXPECT_TRUE(line.match(QString::fromUtf8(lines[k])).hasMatch()) << lines[k].constData();

    // A second measurement appending to the same file adds no header.
    LogTo(logFile, true);
    Display().Button5->click();
    ASSERT_TRUE(WaitTicks(2));
    Display().Button6->click();
    ASSERT_TRUE(WaitStopped());
    ASSERT_TRUE(f.seek(0));
    const QByteArray appended = f.readAll();
    EXPECT_EQ(appended.count("Date;Time;Value"), 1);
    EXPECT_GT(appended.count("\r\n"), bytes.count("\r\n"));
}

TEST_F(LiveDisplay, EveryRequestGoesToTheAddressInEdit20NotTheStoredOne) {
    SettingsWriteInteger("COMPort1_ID", 1);
    tsim::DeviceConfig config;
    config.address = 7;
    Connect(config, 7);
    EXPECT_EQ(Form().Connection->Edit20->text(), "7");
    Opt().Edit1->setText("3");  // a pending transmit goes to the same device
    Sim().clearLog();
    Display().Button5->click();
    ASSERT_TRUE(WaitTicks(3));
    Display().Button6->click();
    ASSERT_TRUE(WaitStopped());
    EXPECT_TRUE(Codes().empty());
    const auto log = Sim().requestLog();
    ASSERT_GT(log.size(), 20u);
    for (const tsim::RequestRecord& q : log) EXPECT_EQ(q.address, 7) << tsim::DescribeRequest(q);
    EXPECT_EQ(Sim().model().storedValue(112), 3);
}

TEST_F(LiveDisplay, ADeviceThatFallsSilentGivesError32PerTickAndTheDisplayResumes) {
    Connect();
    Sim().model().pinProcessValue(12345);
    Display().Button5->click();
    ASSERT_TRUE(WaitTicks(2));
    EXPECT_EQ(Display().Edit6->text(), "1235");
    Codes();
    AddFault("silence:2500@r131");
    // Each failed tick waits out the reply timeout (1 s), the next one the guard for a late
    // reply (four timeouts); the loop goes on.
    ASSERT_TRUE(WaitUntil([this] { return Form().Meldungen->text().contains("32"); }, 10000));
    Sim().model().pinProcessValue(23456);
    ASSERT_TRUE(WaitUntil([this] { return Display().Edit6->text() == "2346"; }, 20000));
    EXPECT_TRUE(Form().State().MeasurementRunning);
    const std::vector<int> codes = Codes();
    ASSERT_GE(codes.size(), 1u);
    for (int c : codes) EXPECT_EQ(c, 32);
    const int failedTicks = int(Requests([](const tsim::RequestRecord& q) {
                                     return q.reg == 131 && q.outcome != tsim::Outcome::Answered;
                                 }).size());
    EXPECT_EQ(int(codes.size()), failedTicks);  // one report per failed tick
    // Values again, and the panel cleared by the good tick.
    ASSERT_TRUE(WaitTicks(1));
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().Meldungen->text(), "");
    Display().Button6->click();
    ASSERT_TRUE(WaitStopped());
}

// "Verbinden" and "Parameter auslesen" while the display runs: the measurement ends with
// its stop command before the operation touches the line, and nothing fails.
TEST_F(LiveDisplay, DeviceOperationsFinishTheMeasurementFirst) {
    struct Case {
        const char* name;
        std::function<void()> operation;
        int firstRead;  // the operation's first register on the line
    };
    const Case cases[] = {
        {"connect", [this] { Form().Connection->Button29->click(); }, 8},
        {"receive", [this] { Form().PanelClick(Form().Panel9); }, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        Display().Button5->click();
        ASSERT_TRUE(WaitTicks(2));
        Sim().clearLog();
        c.operation();
        EXPECT_TRUE(Codes().empty());
        EXPECT_FALSE(Loop().Active());
        EXPECT_FALSE(Form().State().MeasurementRunning);
        EXPECT_FALSE(Form().State().PortBusy);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        const auto log = Sim().requestLog();
        ASSERT_GE(log.size(), 2u);
        size_t stop = 0;
        while (stop < log.size() && !IsStopWrite(log[stop])) ++stop;
        ASSERT_LT(stop, log.size());
        for (size_t k = 0; k < stop; ++k) EXPECT_EQ(log[k].function, 3);  // at most the rest of a tick
        EXPECT_EQ(log[stop].values, std::vector<uint16_t>{0});
        ASSERT_LT(stop + 1, log.size());
        EXPECT_EQ(log[stop + 1].reg, c.firstRead);
        EXPECT_EQ(Requests(IsStopWrite).size(), 1u);
        // No tick afterwards.
        const int ticks = Ticks();
        QThread::msleep(300);
        QApplication::processEvents();
        EXPECT_EQ(Ticks(), ticks);
    }
}

TEST_F(LiveDisplay, AFailedStartReportsOnceAndLeavesNothingOpen) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int code;
    };
    const Case cases[] = {
        {"port cannot be opened",
         [] { SettingsWriteString("COMPort1_Port", "/nonexistent/ttyX"); }, 31},
        {"quality level not answered", [this] { AddFault("no-reply@r9"); }, 32},
        {"start command not answered", [this] { AddFault("no-reply@r119"); }, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        ASSERT_TRUE(fDir.isValid());
        LogTo(fDir.filePath("start.csv"));
        c.arrange();
        Display().Button5->click();
        EXPECT_EQ(Codes(), std::vector<int>{c.code});
        EXPECT_FALSE(Loop().Active());
        EXPECT_FALSE(Form().State().MeasurementRunning);
        EXPECT_FALSE(Form().State().PortBusy);
        EXPECT_FALSE(Form().State().LogOpen);
        EXPECT_FALSE(Form().COMPort1->PortOk());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(Display().Button5->isEnabled());
        EXPECT_FALSE(Loop().AnzeigeTimer->isActive());
        const int ticks = Ticks();
        QThread::msleep(300);
        QApplication::processEvents();
        EXPECT_EQ(Ticks(), ticks);
    }
}

TEST_F(LiveDisplay, AFailedStopCommandStillEndsTheMeasurement) {
    Connect();
    ASSERT_TRUE(fDir.isValid());
    LogTo(fDir.filePath("stop.csv"));
    Display().Button5->click();
    ASSERT_TRUE(WaitTicks(2));
    AddFault("no-reply@r129");
    Display().Button6->click();
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Display().Edit6->text(), "OFF");
    EXPECT_EQ(Display().Image11->CurrentSymbol(), TOutputImage::Blank);
    EXPECT_FALSE(Form().State().PortBusy);
    EXPECT_FALSE(Form().State().DisplayBusy);
    EXPECT_FALSE(Form().State().LogOpen);
    EXPECT_FALSE(Form().COMPort1->PortOk());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The next start works as usual.
    Display().Button5->click();
    ASSERT_TRUE(WaitTicks(1));
    Display().Button6->click();
    ASSERT_TRUE(WaitStopped());
    EXPECT_TRUE(Codes().empty());
}

TEST_F(LiveDisplay, ClosingTheWindowStopsTheMeasurementAndClosesTheLog) {
    Connect();
    ASSERT_TRUE(fDir.isValid());
    const QString logFile = fDir.filePath("close.csv");
    LogTo(logFile);
    Display().Button5->click();
    ASSERT_TRUE(WaitTicks(2));
    EXPECT_TRUE(Form().close());
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Requests(IsStopWrite).size(), 1u);
    EXPECT_FALSE(Form().COMPort1->PortOk());
    EXPECT_FALSE(Form().State().LogOpen);
    EXPECT_FALSE(Sim().model().measuring());
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("\r\n"));
}

// A log that fails during a measurement (full disk, file deleted, moved or replaced) ends
// the log, unticks "Protokollieren" and keeps error 30 on the panel through the ticks that
// follow; the file ends in a whole line. The measurement goes on.
TEST_F(LiveDisplay, ALogFailureStaysVisibleUnticksLoggingAndLeavesWholeLines) {
    enum Fault { FullDisk, Deleted, Moved, Replaced };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {{"full disk", FullDisk}, {"deleted", Deleted}, {"moved", Moved}, {"replaced", Replaced}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        ASSERT_TRUE(fDir.isValid());
        const QString logFile = fDir.filePath(QString::fromLatin1(c.name) + ".csv");
        LogTo(logFile);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        if (c.fault == FullDisk) {
            rlimit small = old;
            small.rlim_cur = 150;  // the header and a few lines; a line is 29 bytes
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        Display().Button5->click();
        bool ticked = WaitTicks(3);
        if (c.fault == Deleted) {
            ASSERT_TRUE(QFile::remove(logFile));
        }
        if (c.fault == Moved) {
            ASSERT_TRUE(QFile::rename(logFile, logFile + ".old"));
        }
        if (c.fault == Replaced) {
            ASSERT_TRUE(QFile::rename(logFile, logFile + ".old"));
            QFile other(logFile);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        }
        ticked = ticked && WaitTicks(c.fault == FullDisk ? 10 : 5);
        const QString panel = Form().Meldungen->text();
        Display().Button6->click();
        const bool stopped = WaitStopped();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        ASSERT_TRUE(ticked);
        ASSERT_TRUE(stopped);
        EXPECT_EQ(Codes(), std::vector<int>{30});
        // Several ticks cleared the panel since the failure; error 30 is still there.
        EXPECT_TRUE(panel.contains("30 :")) << panel.toStdString();
        EXPECT_FALSE(Form().State().LogOpen);
        EXPECT_FALSE(Display().CheckBox20->isChecked());
        EXPECT_FALSE(Form().State().UseProtocoll);
        EXPECT_GE(Requests([](const tsim::RequestRecord& q) { return q.reg == 126; }).size(), 8u);
        // What was written is whole lines only.
        QFile f(c.fault == FullDisk ? logFile : logFile + ".old");
        if (c.fault != Deleted) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray all = f.readAll();
            EXPECT_TRUE(all.endsWith("\r\n")) << all.toStdString();
            EXPECT_GE(all.count('\n'), 3);
            if (c.fault == FullDisk) {
                EXPECT_LE(all.size(), 150);
            }
        }
        // A double click on the panel is the user's answer: the next clearing empties it.
        Form().MeldungenDblClick();
        Form().ClearMeldungen();
        EXPECT_TRUE(Form().Meldungen->text().isEmpty());
    }
}

// A name without a folder part goes into the documents folder, where the chooser puts it.
TEST_F(LiveDisplay, ARelativeLogNameWritesIntoTheDocumentsFolder) {
    Connect();
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + "/Documents"));
    ASSERT_EQ(PersonalFolder(), QDir::homePath() + "/Documents/");
    LogTo("relative.csv");
    Display().Button5->click();
    ASSERT_TRUE(WaitTicks(2));
    Display().Button6->click();
    ASSERT_TRUE(WaitStopped());
    EXPECT_TRUE(Codes().empty());
    QFile f(PersonalFolder() + "relative.csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("Date;Time;Value\r\n"));
    EXPECT_TRUE(Display().CheckBox20->isChecked());
}

TEST_F(LiveDisplay, WithoutADeviceTheLoopOnlyMovesTheProgressBar) {
    StartOn("SIM-OPT", tsim::DeviceConfig());
    int ticks = 0;
    QObject::connect(&Loop(), &TDisplayLoop::tickDone, [&ticks] { ++ticks; });
    ASSERT_EQ(Form().State().ProductCode, 0);
    Form().ProgressBar1->setValue(990);
    Sim().clearLog();
    ASSERT_TRUE(Form().MessungStart());
    EXPECT_FALSE(Form().MessungStart());  // a start while running changes nothing
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 1; }, 5000));
    EXPECT_EQ(Form().ProgressBar1->value(), 1000);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 2; }, 5000));
    EXPECT_EQ(Form().ProgressBar1->value(), 0);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }, 5000));
    EXPECT_EQ(Form().ProgressBar1->value(), 10);
    Form().MessungStop();
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(Form().ProgressBar1->value(), 0);
    EXPECT_TRUE(Sim().requestLog().empty());
    EXPECT_TRUE(Codes().empty());
}

TEST_F(LiveDisplay, ChartsAreClearedAtTheStartUnlessKept) {
    Connect();
    Display().Chart1->AddData(1234);
    Display().CheckBox19->setChecked(true);  // "Anzeige nicht löschen"
    ASSERT_TRUE(Form().State().ChartDontClear);
    Display().Button5->click();
    ASSERT_TRUE(WaitTicks(1));
    Display().Button6->click();
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(Display().Chart1->Data(0), 1234);
    const int kept = Display().Chart1->DataCount();
    EXPECT_GE(kept, 2);
    Display().CheckBox19->setChecked(false);
    ASSERT_FALSE(Form().State().ChartDontClear);
    Display().Button5->click();
    EXPECT_EQ(Display().Chart1->DataCount(), 0);
    ASSERT_TRUE(WaitTicks(1));
    Display().Button6->click();
    ASSERT_TRUE(WaitStopped());
    EXPECT_GE(Display().Chart1->DataCount(), 1);
    EXPECT_LT(Display().Chart1->DataCount(), kept + 1);
}

}  // namespace
