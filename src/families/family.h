#pragma once
// What the shell asks of a device family: move a parameter set between device, record and
// pages. Each family builds its own pages into the page control and owns their controls.

#include <QObject>
#include <cstdint>
#include <memory>

class TDeviceFamily;
class TRegisterIO;
class TWindowFace;
struct TLiveTick;

class TFamily : public QObject {
    Q_OBJECT
public:
    // name: the family's part of its action names ("OPT" for AcOPTReceiveParameter); the
    // actions Ac<name>Parameter2Dialog, Dialog2Parameter, ReceiveParameter, TransmitParameter
    // and Timer are bound here (receive, transmit and the tick expect the port opened by their
    // caller). familyCode: a product code of this family; its device knowledge serves until a
    // device of the family is connected.
    TFamily(TWindowFace& form, const char* name, uint16_t familyCode);
    ~TFamily() override;
    // The family rule of the product code.
    virtual bool Handles(uint16_t productCode) const = 0;
    // Device to record through the family's device knowledge; false after a missing answer
    // (error 32 reported).
    virtual bool Receive(TRegisterIO& io);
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
    // Record to device through the family's device knowledge; false after a missing answer
    // (error 32 reported).
    virtual bool Transmit(TRegisterIO& io);
    // The checks the command line makes on a record, on the record Dialog2Parameter made,
    // reported to the window: a list code from a file that no page entry shows is corrected
    // before it goes out.
    void CheckRecord();

    // Live display (src/display/display_loop.h). The loop calls these on the window's
    // thread, with the port open for the measurement at the address of Edit20; a family
    // without a live page keeps the defaults. Values go to the window through the loop:
    // DisplayLoop->ProtocollWrite(text), ShowBigValue(text), Zeichne...(image).
    // The family's steps right after the port opened and the charts were cleared (the OPT
    // start command); false ends the start (error reported), and the loop closes port and log.
    virtual bool StartMeasurement(TRegisterIO& io) { (void)io; return true; }
    // One tick: read the live values and show them; a failed read reports error 32 and
    // returns. Never touches the timer, the port or the running flag, and lets no user
    // input run (ClearMeldungen inside a tick holds it back).
    virtual void Timer(TRegisterIO& io) { (void)io; }
    // The end of a measurement, before the port closes: the stop command and the page reset
    // ("OFF", blank symbols). The page is reset even when the stop command was not answered
    // (error 32 reported, false returned); the loop closes port and log either way.
    virtual bool StopMeasurement(TRegisterIO& io) { (void)io; return true; }

protected:
    // The family's device knowledge (device/device_family.h): receive, transmit, the record
    // check, the live page's reads and its start and stop commands go through it, as they do
    // for the command line and the tests. Follows the connected variant.
    TDeviceFamily& Device();
    // One tick of the live page from the device knowledge (device/live_tick.h); nothing is
    // reported, the display reports what is missing.
    TLiveTick ReadLiveTick(TRegisterIO& io);

    TWindowFace& fForm;

private:
    std::unique_ptr<TDeviceFamily> fDevice;
    uint16_t fDeviceCode;
};
