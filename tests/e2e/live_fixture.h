#pragma once
// The live display of a laser sensor on the in-process simulator: connect, start, wait for
// ticks, stop, and read what the device saw.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "display/display_loop.h"
#include "families/opt/opt_display.h"
#include "families/opt/opt_pages.h"
#include "ui/radio_group.h"

#include <QLineEdit>
#include <QThread>
#include <functional>

class LiveWindow : public SimWindow {
protected:
    TOPTFamily& Opt() { return *Form().OPTFamily; }
    TOPTDisplay& Display() { return *Form().OPTFamily->Display; }
    TDisplayLoop& Loop() { return *Form().DisplayLoop; }

    // The laser sensor at `address`, connected, on its operating page.
    void Connect(const tsim::DeviceConfig& config = tsim::DeviceConfig(), int address = 1) {
        StartOn("SIM-OPT", config);
        Form().Connection->Edit20->setText(QString::number(address));
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, 0x0100);
        ASSERT_TRUE(Codes().empty());
        Form().PanelClick(Form().Panel10);
        QObject::connect(&Loop(), &TDisplayLoop::tickDone, [this] { ++fTicks; });
    }

    bool WaitUntil(const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return true;
    }
    // Waits for n more ticks (generous: a loaded machine may be slow).
    bool WaitTicks(int n, int ms = 20000) {
        const int target = fTicks + n;
        return WaitUntil([&] { return fTicks >= target; }, ms);
    }
    bool WaitStopped(int ms = 20000) {
        return WaitUntil([this] { return !Loop().Active(); }, ms);
    }
    int Ticks() const { return fTicks; }

    // The requests of the device's log that match.
    std::vector<tsim::RequestRecord> Requests(const std::function<bool(const tsim::RequestRecord&)>& keep) {
        std::vector<tsim::RequestRecord> r;
        for (const tsim::RequestRecord& q : Sim().requestLog())
            if (keep(q)) r.push_back(q);
        return r;
    }
    static bool IsStopWrite(const tsim::RequestRecord& q) { return q.function == 6 && q.reg == 129; }

private:
    int fTicks = 0;
};
