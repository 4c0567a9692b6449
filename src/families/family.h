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
    // Pages to record, every entry checked (errors 33, 34, 39) and corrected.
    virtual void Dialog2Parameter() = 0;
    // Record to device; false after a missing answer (error 32 reported).
    virtual bool Transmit(TRegisterIO& io) = 0;
};
