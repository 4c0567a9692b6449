// The traffic window and the health line during a live display on the simulated laser
// sensor, with one injected CRC fault.

#include "e2e/live_fixture.h"

#include "display/traffic_window.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {

class TrafficWindowLive : public LiveWindow {
protected:
    TTrafficWindow* OpenFromMenu() {
        QAction* action = Form().findChild<QAction*>("AcTraffic");
        EXPECT_TRUE(action);
        QMenu* menu = Form().menuBar()->findChild<QMenu*>("Einstellungen1");
        EXPECT_TRUE(menu && menu->actions().contains(action));
        if (!action) return nullptr;
        action->trigger();
        auto* w = Form().LineDiagnostics->TrafficWindow();
        EXPECT_TRUE(w && w->isVisible());
        return w;
    }
    int Rows(TTrafficWindow* w) { return w->findChild<QTableView*>("TrafficList")->model()->rowCount(); }
    QString Cell(TTrafficWindow* w, int row, int column) {
        const QAbstractItemModel* m = w->findChild<QTableView*>("TrafficList")->model();
        return m->data(m->index(row, column)).toString();
    }
};

TEST_F(TrafficWindowLive, ListsTheFramesLiveWithTheFaultAndCountsIt) {
    Connect();
    TTrafficWindow* w = OpenFromMenu();
    ASSERT_TRUE(w);
    AddFault("crc@r10");
    Display().Button5->click();
    ASSERT_TRUE(WaitTicks(6));
    Display().Button6->click();
    ASSERT_TRUE(WaitStopped());
    w->Refresh();

    // Every request of the device's log is a TX row; its answer an RX row.
    const int requests = int(Sim().requestLog().size());
    ASSERT_GT(Rows(w), 12);
    int tx = 0;
    for (int r = 0; r < Rows(w); ++r)
        if (Cell(w, r, TTrafficModel::ColDir) == "TX") ++tx;
    EXPECT_LE(tx, requests);
    EXPECT_GE(tx, 12);
    EXPECT_EQ(Cell(w, 0, TTrafficModel::ColDir), "TX");
    EXPECT_TRUE(Cell(w, 0, TTrafficModel::ColBytes).startsWith("01 ")) << Cell(w, 0, 2).toStdString();

    // Errors only: the one CRC error, in red.
    w->findChild<QCheckBox*>("TrafficErrorsOnly")->setChecked(true);
    ASSERT_EQ(Rows(w), 1);
    EXPECT_EQ(Cell(w, 0, TTrafficModel::ColVerdict), "CRC error");
    const QAbstractItemModel* m = w->findChild<QTableView*>("TrafficList")->model();
    EXPECT_EQ(m->data(m->index(0, TTrafficModel::ColVerdict), Qt::ForegroundRole).value<QColor>().red(), 0xD0);
    const QString counters = w->findChild<QLabel*>("TrafficCounters")->text();
    EXPECT_TRUE(counters.contains(QString::fromUtf8("1 CRC-Fehler"))) << counters.toStdString();

    // The CSV holds what the list shows: header and the one error.
    QTemporaryDir dir;
    const QString file = dir.filePath("traffic.csv");
    ASSERT_TRUE(w->SaveCsv(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], TrafficCsvHeader());
    EXPECT_TRUE(lines[1].contains(";RX;1;01 03 02 ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(";CRC error;"));
    w->findChild<QCheckBox*>("TrafficErrorsOnly")->setChecked(false);

    // The health line shows the error while the device is connected.
    Form().LineDiagnostics->RefreshHealthLine();
    QLabel* health = Form().findChild<QLabel*>("HealthLine");
    ASSERT_TRUE(health);
    EXPECT_TRUE(health->isVisibleTo(&Form()));
    EXPECT_TRUE(health->text().contains(QString::fromUtf8("· 1 Fehler"))) << health->text().toStdString();

    // The menu entry follows the language switch.
    QAction* action = Form().findChild<QAction*>("AcTraffic");
    EXPECT_EQ(action->text(), "Datenverkehr...");
    Form().SetLanguage(2);
    EXPECT_EQ(action->text(), "Line traffic...");
    Form().SetLanguage(1);
    EXPECT_EQ(action->text(), "Datenverkehr...");
}

TEST_F(TrafficWindowLive, PauseClearAndClosingStopListening) {
    Connect();
    TTrafficWindow* w = OpenFromMenu();
    ASSERT_TRUE(w);
    Form().Connection->Button29->click();  // identifies again: traffic
    w->Refresh();
    const int before = Rows(w);
    ASSERT_GT(before, 0);

    w->findChild<QCheckBox*>("TrafficPause")->setChecked(true);
    Form().Connection->Button29->click();
    w->Refresh();
    EXPECT_EQ(Rows(w), before);
    w->findChild<QCheckBox*>("TrafficPause")->setChecked(false);
    w->findChild<QPushButton*>("TrafficClear")->click();
    EXPECT_EQ(Rows(w), 0);
    Form().Connection->Button29->click();
    w->Refresh();
    EXPECT_GT(Rows(w), 0);

    // Closed, it no longer listens; the main window's counters still do.
    w->close();
    const int shown = Rows(w);
    const uint64_t counted = Form().LineDiagnostics->Health().Port().requests;
    Form().Connection->Button29->click();
    w->Model().Flush();
    EXPECT_EQ(Rows(w), shown);
    EXPECT_GT(Form().LineDiagnostics->Health().Port().requests, counted);
}

}  // namespace
