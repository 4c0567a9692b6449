/*
 * Runs the real main window against simulator ports. SetUpTestSuite registers those ports once per
 * process. StartOn and Restart reset every simulator port, load the named one with a device
 * configuration, and write that port into the settings. They then build a new TMainForm that
 * answers through ScriptedPrompts and gathers its errorReported codes. Codes() hands those codes
 * over and empties the store. Sim() reaches the device behind the current port, whose request log
 * the helpers filter. TearDown, like Restart, disposes of the window before resetting the ports.
 */
#pragma once
// The real main window on an in-process simulated device, with a private settings folder.

#include "app/main_window.h"
#include "ui/prompts.h"
#include "store/settings.h"
#include "link/comport.h"
#include "sim/sim_ports.h"
#include "support/temp_home.h"
#include "ui/panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Answers every question as told and records what was asked.
class ScriptedPrompts : public IPrompts {
public:
    // Every Confirm returns answer, and both file dialogs return fileName; messages and questions
    // collect in asked.
    bool answer = true;
    QString fileName;
    QStringList asked;
    bool Confirm(const QString& text) override {
        asked << text;
        return answer;
    }
    void ShowMessage(const QString& text) override { asked << text; }
    void Acknowledge(const QString& text) override { acknowledged << text; }
    QStringList acknowledged;
    QString OpenFileName(const QString&, const QString&) override { return fileName; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return fileName; }
};

class SimWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The function-local static is shared by every suite derived from SimWindow, so the ports
        // are registered only on the first call.
        static bool registered = false;
        if (!registered) RegisterSimulatorPorts();
        registered = true;
    }

    void TearDown() override {
        // The window is closed and destroyed before ResetSimulatorPorts, so it is gone before the
        // devices behind its port are reset.
        if (fForm) fForm->close();
        fForm.reset();
        ResetSimulatorPorts();
    }

    // A fresh device behind the port and a fresh window whose settings name that port.
    // Runs the window's events until done() holds; false after ms milliseconds.
    bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return true;
    }

    void StartOn(const QString& port, const tsim::DeviceConfig& config, const QStringList& args = {}) {
        Restart(port, config, false, args);
    }
    void Restart(const QString& port, const tsim::DeviceConfig& config, bool keepPortSetting = false,
                 const QStringList& args = {}) {
        if (fForm) fForm->close();
        fForm.reset();
        ResetSimulatorPorts();
        ASSERT_TRUE(ResetSimulatorPort(port, config));
        fPort = port;
        // With keepPortSetting, the stored port setting stays as before, while fPort still names
        // the simulator that Sim() uses.
        if (!keepPortSetting) SettingsWriteString("COMPort1_Port", port);
        // Codes left over from the previous window are dropped.
        fCodes.clear();
        fForm = std::make_unique<TMainForm>(args);
        fForm->SetPrompts(&fPrompts);
        // The connection is made before show() and the first processEvents, so errors reported
        // from then on are collected.
        QObject::connect(fForm.get(), &TMainForm::errorReported, [this](int code, const QString&) {
            fCodes.push_back(code);
        });
        fForm->show();
        QApplication::processEvents();
    }

    TMainForm& Form() { return *fForm; }
    tsim::RtuSlave& Sim() { return *SimulatorForPort(fPort); }
    ScriptedPrompts& Prompts() { return fPrompts; }

    // The error codes reported since the last call.
    std::vector<int> Codes() {
        std::vector<int> r;
        r.swap(fCodes);
        return r;
    }

    void AddFault(const char* text) {
        tsim::FaultRule rule;
        std::string error;
        // If the rule text does not parse, the parser's error text is printed.
        ASSERT_TRUE(tsim::ParseFaultRule(text, &rule, &error)) << error;
        Sim().addFault(rule);
    }

    // Addresses of the product-code reads seen on the line, in order.
    std::vector<int> ProbedAddresses() {
        std::vector<int> r;
        for (const tsim::RequestRecord& q : Sim().requestLog())
            if (q.function == 3 && q.reg == 8) r.push_back(q.address);
        return r;
    }

    qint64 Clock() {
        // The static timer starts on the first call, so all tests in the process measure from that
        // moment.
        static QElapsedTimer t;
        if (!t.isValid()) t.start();
        return t.elapsed();
    }

private:
    TempHome fHome;
    ScriptedPrompts fPrompts;
    std::unique_ptr<TMainForm> fForm;
    QString fPort;
    std::vector<int> fCodes;
};
