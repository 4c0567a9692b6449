// How a live measurement ends, for every family: the stop buttons only ask for the stop and
// the next tick performs it; the laser sensor's stop command is followed by a second's
// pause; a start pressed while the stop is still due ends the old measurement first.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "display/display_loop.h"
#include "display/output_symbols.h"
#include "ui/radio_group.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QThread>
#include <functional>

namespace {

struct FamilyCase {
    const char* name;
    tsim::Family family;
    uint16_t code;
    const char* port;
    const char* start;  // "Aktivieren"
    const char* stop;   // "Stopp"
    QStringList edits;  // the page's live texts
    QStringList images;  // the page's output symbols
    QStringList stopped;  // the edits' texts after the stop tick
};

const FamilyCase kFamilies[] = {
    {"OPT", tsim::Family::OPT, 0x0100, "SIM-OPT", "Button5", "Button6", {"Edit6", "Edit7"},
     {"Image11", "Image12", "Image13"}, {"OFF", "OFF"}},
    {"COIL", tsim::Family::COIL, 0x0403, "SIM-COIL", "Button23", "Button24", {"Edit36", "Edit38"}, {},
     {"OFF", ""}},
    {"PYR", tsim::Family::PYR, 0x0501, "SIM-PYR", "Button26", "Button27", {}, {"Image9", "Image10"}, {}},
    {"SPOT", tsim::Family::SPOT, 0x0101, "SIM-SPOT", "Button31", "Button39", {"Edit3"}, {"Image17", "Image18"},
     {"OFF"}},
};

class LiveStop : public SimWindow {
protected:
    TDisplayLoop& Loop() { return *Form().DisplayLoop; }

    // The family's device at address 1, connected, its operating page shown.
    void Connect(const FamilyCase& f) {
        tsim::DeviceConfig config{f.family};
        config.productCode = f.code;
        StartOn(f.port, config);
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, f.code);
        ASSERT_TRUE(Codes().empty());
        Form().PanelClick(Form().Panel10);
        fTicks = 0;
        fStops = 0;
        QObject::connect(&Loop(), &TDisplayLoop::tickDone, [this] { ++fTicks; });
        QObject::connect(&Loop(), &TDisplayLoop::stopped, [this] { ++fStops; });
    }

    QPushButton* Button(const char* name) {
        auto* b = Form().findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }

    // The page's live readout: the texts of its edits, then its output symbols.
    std::string Readout(const FamilyCase& f) {
        QStringList r;
        for (const QString& name : f.edits) {
            auto* e = Form().findChild<QLineEdit*>(name);
            r << (e ? e->text() : QStringLiteral("<missing %1>").arg(name));
        }
        for (const QString& name : f.images) {
            auto* i = Form().findChild<TOutputImage*>(name);
            r << (i ? QString::number(i->CurrentSymbol()) : QStringLiteral("<missing %1>").arg(name));
        }
        return r.join('|').toStdString();
    }
    static std::string StoppedReadout(const FamilyCase& f) {
        QStringList r = f.stopped;
        for (int k = 0; k < f.images.size(); ++k) r << QString::number(TOutputImage::Blank);
        return r.join('|').toStdString();
    }

    bool WaitTicks(int n) {
        const int target = fTicks + n;
        return WaitUntil([&] { return fTicks >= target; });
    }
    bool WaitStopped() { return WaitUntil([this] { return !Loop().Active(); }); }

    std::vector<tsim::RequestRecord> Writes(int reg) {
        std::vector<tsim::RequestRecord> r;
        for (const tsim::RequestRecord& q : Sim().requestLog())
            if (q.function == 6 && q.reg == reg) r.push_back(q);
        return r;
    }
    // Index of the first request in the log at or after `from` that matches.
    static size_t Find(const std::vector<tsim::RequestRecord>& log, size_t from, int function, int reg) {
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].function == function && log[i].reg == reg) return i;
        return log.size();
    }

    int fTicks = 0;
    int fStops = 0;
};

TEST_F(LiveStop, TheStopButtonOnlyAsksAndTheNextTickStops) {
    for (const FamilyCase& f : kFamilies) {
        SCOPED_TRACE(f.name);
        Connect(f);
        Button(f.start)->click();
        ASSERT_TRUE(Form().State().MeasurementRunning);
        ASSERT_TRUE(WaitTicks(2));
        const std::string live = Readout(f);
        ASSERT_NE(live, StoppedReadout(f));
        const size_t requests = Sim().requestLog().size();

        Button(f.stop)->click();
        // Asked, not done: the controls follow the flag, the port and the page stay.
        EXPECT_FALSE(Form().State().MeasurementRunning);
        EXPECT_TRUE(Button(f.start)->isEnabled());
        EXPECT_FALSE(Button(f.stop)->isEnabled());
        EXPECT_TRUE(Loop().Active());
        EXPECT_TRUE(Form().COMPort1->PortOk());
        EXPECT_EQ(Readout(f), live);
        EXPECT_EQ(fStops, 0);
        EXPECT_EQ(Sim().requestLog().size(), requests) << "nothing sent by the button itself";

        ASSERT_TRUE(WaitStopped());
        EXPECT_EQ(fStops, 1);
        EXPECT_EQ(Readout(f), StoppedReadout(f));
        EXPECT_EQ(Form().ProgressBar1->value(), 0);
        EXPECT_FALSE(Form().COMPort1->PortOk());
        EXPECT_FALSE(Form().State().PortBusy);
        EXPECT_TRUE(Codes().empty());
        // Only the laser sensor has a stop command.
        EXPECT_EQ(Writes(129).size(), f.family == tsim::Family::OPT ? 1u : 0u);
        const int ticks = fTicks;
        QThread::msleep(300);
        QApplication::processEvents();
        EXPECT_EQ(fTicks, ticks) << "no tick after the stop";
    }
}

TEST_F(LiveStop, TheLaserStopCommandIsFollowedByASecondsPause) {
    const FamilyCase& opt = kFamilies[0];
    Connect(opt);
    Form().RadioGroup2->SetItemIndex(1);
    Button(opt.start)->click();
    ASSERT_TRUE(WaitTicks(1));
    Sim().clearLog();
    QElapsedTimer clock;
    Button(opt.stop)->click();
    clock.start();
    ASSERT_TRUE(WaitStopped());
    // The stop tick holds the port for the pause: the measurement does not end sooner.
    EXPECT_GE(clock.elapsed(), 1000);
    // On the line: from the stop command to the next request at least a second, also when
    // the next start comes the moment the stop is done.
    Button(opt.start)->click();
    ASSERT_TRUE(WaitTicks(1));
    Button(opt.stop)->click();
    ASSERT_TRUE(WaitStopped());
    const auto log = Sim().requestLog();
    const size_t stop = Find(log, 0, 6, 129);
    ASSERT_LT(stop + 1, log.size());
    EXPECT_EQ(log[stop + 1].reg, 9);
    EXPECT_GE(log[stop + 1].timeMs - log[stop].timeMs, 1000);
    EXPECT_TRUE(Codes().empty());
}

// A start while the stop is still due: the old measurement ends with its stop path (for the
// laser sensor its stop command and pause) before the new one starts on the same port.
TEST_F(LiveStop, AStartWhileTheStopIsDueEndsTheOldMeasurementFirst) {
    for (const FamilyCase& f : kFamilies) {
        SCOPED_TRACE(f.name);
        Connect(f);
        if (f.family == tsim::Family::OPT) Form().RadioGroup2->SetItemIndex(1);
        Button(f.start)->click();
        ASSERT_TRUE(WaitTicks(2));
        Sim().clearLog();
        const int ticks = fTicks;
        Button(f.stop)->click();
        Button(f.start)->click();  // before the next tick could run the stop
        EXPECT_EQ(fTicks, ticks);
        EXPECT_EQ(fStops, 1) << "the pending stop ran once";
        EXPECT_TRUE(Form().State().MeasurementRunning);
        EXPECT_TRUE(Loop().Active());
        EXPECT_TRUE(Form().COMPort1->PortOk());
        EXPECT_FALSE(Button(f.start)->isEnabled());
        EXPECT_TRUE(Button(f.stop)->isEnabled());
        ASSERT_TRUE(WaitTicks(2));
        EXPECT_NE(Readout(f), StoppedReadout(f)) << "the page is live again";
        if (f.family == tsim::Family::OPT) {
            const auto log = Sim().requestLog();
            const size_t stop = Find(log, 0, 6, 129);
            ASSERT_LT(stop, log.size());
            for (size_t k = 0; k < stop; ++k) EXPECT_EQ(log[k].function, 3) << tsim::DescribeRequest(log[k]);
            const size_t level = Find(log, stop, 3, 9);
            const size_t start = Find(log, stop, 6, 119);
            ASSERT_LT(start, log.size());
            EXPECT_EQ(level, stop + 1);
            EXPECT_LT(level, start);
            EXPECT_GE(log[level].timeMs - log[stop].timeMs, 1000);
            EXPECT_TRUE(Sim().model().measuring());
        }
        Button(f.stop)->click();
        ASSERT_TRUE(WaitStopped());
        EXPECT_EQ(fStops, 2);
        EXPECT_EQ(Readout(f), StoppedReadout(f));
        EXPECT_FALSE(Form().State().PortBusy);
        EXPECT_EQ(Writes(129).size(), f.family == tsim::Family::OPT ? 2u : 0u);
        EXPECT_TRUE(Codes().empty());
    }
}

}  // namespace
