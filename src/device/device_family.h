#pragma once
// The device layer shared by the window and the command line: per family, what moves a
// parameter set between device, record and file, checks a record as the pages would, says
// what the values mean, and runs the live values without a page. No widgets; each family's
// knowledge stays in its *_params, this only puts it behind one interface.

#include <QList>
#include <QPair>
#include <QMap>
#include <QString>
#include <cstdint>
#include <memory>

struct AppState;
class IReporter;
class TRegisterIO;
struct TLiveTick;  // device/live_tick.h

// One key of a parameter set: the file key (the record's field name), the record's integer
// (a Boolean as 0 or 1) and the value as a person reads it, in the family's unit.
struct TParamValue {
    QString key;
    int32_t value = 0;
    QString text;
};

// One key of the family's parameter-file section.
struct TParamKeyInfo {
    QString key;
    bool boolean = false;  // "1" or "0" in the file
};

// Where a key sits on the family's pages: the page's caption, the key's caption there and
// the unit of its value ("" for a choice), in one language.
struct TParamCaption {
    QString key;
    QString page;
    QString caption;
    QString unit;
};

// One reading of the live values.
struct TLiveReading {
    bool hasValue = false;  // false: the device gave no valid value this time
    QString value;          // in the family's unit, "." as decimal point
    QString status;         // plain text; "OK" when nothing is wrong
    // The switching outputs the device reported with this reading, e.g. {"Q1", true}.
    QList<QPair<QString, bool>> outputs;
};

class TDeviceFamily {
public:
    virtual ~TDeviceFamily() = default;
    // "OPT", "COIL", "PYR", "SPOT".
    virtual QString Name() const = 0;
    // The family rule of the product code.
    virtual bool Handles(uint16_t productCode) const = 0;

    // Device to the family's record in state; false after a missing answer (error 32
    // reported). Fields read before keep their new values.
    virtual bool Receive(TRegisterIO& io, IReporter& reporter, AppState& state) = 0;
    // The record to the device in the family's order with its pauses; false after a missing
    // answer (error 32 reported).
    virtual bool Transmit(TRegisterIO& io, IReporter& reporter, const AppState& state) = 0;
    // The pages' range checks on the record: each correction reported with the error number
    // and detail the pages use, the value replaced as the pages would.
    virtual void CheckRecord(IReporter& reporter, AppState& state) = 0;

    // The keys of the parameter-file section, in the written order.
    virtual QList<TParamKeyInfo> Keys() const = 0;
    // The record's values in file-key order, with their texts in the family's unit; the
    // names of choices in the language of state.CurrentLanguage.
    virtual QList<TParamValue> Describe(const AppState& state) const = 0;
    // Every key in the order of the family's pages, captions in language (1 German, 2 English).
    virtual QList<TParamCaption> Captions(int language) const = 0;

    // Live values. The unit of TLiveReading::value ("mm", "%", "°C").
    virtual QString LiveUnit() const = 0;
    // The window's live page: one tick's raw values in the order the page reads them,
    // stopping where the family stops after a missing answer. Reports nothing.
    virtual void ReadTick(TRegisterIO& io, TLiveTick* tick) = 0;
    // The start command of the live page's selected function (item); families without one
    // send nothing. False when the device did not answer (error 32 reported).
    virtual bool SendStart(TRegisterIO& io, IReporter& reporter, int item) {
        (void)io, (void)reporter, (void)item;
        return true;
    }
    // Whatever the family does before the first reading (the start command); false when the
    // device did not answer (error 32 reported).
    virtual bool StartLive(TRegisterIO& io, IReporter& reporter, const AppState& state) = 0;
    // One reading; false when a read was not answered (error 32 reported).
    virtual bool ReadLive(TRegisterIO& io, IReporter& reporter, const AppState& state, TLiveReading* reading) = 0;
    // The family's end of a measurement (the stop command and the pause the device needs);
    // false when not answered (error 32 reported).
    virtual bool StopLive(TRegisterIO& io, IReporter& reporter) = 0;
    // The same in two halves, so that one pause serves several devices stopped in a row: the
    // stop command alone, and how long the device needs after it before its next command.
    virtual bool SendStop(TRegisterIO& io, IReporter& reporter) { return StopLive(io, reporter); }
    virtual int StopPauseMs() const { return 0; }
};

// The family of a product code, a new instance (it keeps the live state of one
// measurement); null when the code is of no family with this layer.
std::unique_ptr<TDeviceFamily> MakeDeviceFamily(uint16_t productCode);

// A parameter file as the command line takes it before anything is sent. The window's load
// is lenient (a missing key or a value that is no number gives the key's default); a file
// that is to be written to a device must say every value itself.
struct TParamFileCheck {
    enum TResult {
        Ok,
        Missing,     // no such file
        NotRegular,  // a folder, a device, a FIFO
        Unreadable,  // cannot be opened or read, or too large for a parameter file
        Corrupt,     // not text, or a section of a known product with a missing or bad value
        NoParameters,  // no section of a known product
    } result = Ok;
    QString message;         // one line, naming the section and key where there is one
    QList<uint16_t> codes;   // product codes of the sections of known products, in file order
    // Sections with a missing or bad value, by product code, each with its one-line message.
    // The file as a whole is Corrupt only when no section is whole; a device whose own
    // section is listed here must not get it.
    QMap<uint16_t, QString> problems;
    bool ok() const { return result == Ok; }
};
TParamFileCheck CheckParameterFileStrictly(const QString& fileName);
