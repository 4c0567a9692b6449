#pragma once
// What the shell asks of a device family: move a parameter set between device, record and
// pages. Each family builds its own pages into the page control and owns their controls.

#include <QObject>
#include <cstdint>

class TRegisterIO;

class TFamily : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The family rule of the product code.
    virtual bool Handles(uint16_t productCode) const = 0;
    // Device to record; false after a missing answer (error 32 reported).
    virtual bool Receive(TRegisterIO& io) = 0;
    // Record to pages; never reports.
    virtual void Parameter2Dialog() = 0;
    // The page fill after a successful receive; families with dependent controls extend it.
    virtual void ShowReceived() { Parameter2Dialog(); }
    // The page fill after a parameter file was read into the record; ParamsLoading is set
    // around it. Families whose pages depend on each other extend it.
    virtual void ShowLoaded() { Parameter2Dialog(); }
    // The family's step after a load once ParamsLoading is cleared again.
    virtual void AfterLoad() {}
    // Pages to record, every entry checked (errors 33, 34, 39) and corrected.
    virtual void Dialog2Parameter() = 0;
    // Record to device; false after a missing answer (error 32 reported).
    virtual bool Transmit(TRegisterIO& io) = 0;

    // Live display. The loop calls these only while the port is open for the measurement at
    // the checked slave address; a family without a live page keeps the defaults.
    // The family's steps right after the port opened (the OPT start command); false ends the
    // start (error reported), and the loop closes the port.
    virtual bool StartMeasurement(TRegisterIO& io) { (void)io; return true; }
    // One tick: read the live values and show them; a failed read reports error 32 and
    // returns. Never touches the timer, the port or the running flag.
    virtual void Timer(TRegisterIO& io) { (void)io; }
    // The stop path before the port closes (the OPT stop command, page reset); false when
    // the stop command was not answered (error 32 reported).
    virtual bool StopMeasurement(TRegisterIO& io) { (void)io; return true; }
};
