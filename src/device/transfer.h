#pragma once
// Moving whole parameter sets between device and pages, the "changed" state of the pages,
// and the device-wide restart and factory default.

#include <QObject>
#include <memory>
#include <vector>

class TFamily;
class TWindowFace;

class TTransfer : public QObject {
    Q_OBJECT
public:
    explicit TTransfer(TWindowFace& form);
    // The families in the order of the dispatch; the transfer owns none of them.
    void AddFamily(TFamily* family) { fFamilies.push_back(family); }
    // The family of the current product code, or null.
    TFamily* CurrentFamily() const;

    void AcReceiveParameterExecute();
    void AcTransmitParameterExecute();
    void AcGeaendertExecute();
    void AcCheckGeaendertExecute();
    void AcOPTResetExecute();
    void AcOPTFactoryDefaultExecute();

private:
    // Errors cleared, display stopped, port open at the current address, progress shown.
    // False when the port could not be opened or the address failed its check (reported);
    // the caller then closes and ends without sending anything.
    bool BeginTransfer(int progressText);

    TWindowFace& fForm;
    std::vector<TFamily*> fFamilies;
};
