#pragma once
// TCOMPort: the serial port component through which the program talks to its devices.
//
// It keeps the port settings in the settings file, opens and closes the port, sends a
// prepared block from OutBuffer and receives a reply into InBuffer with a two-stage
// timeout (fTimeOut for the first byte, fShortTimeOut of silence for the end), and holds
// the register buffer of the Modbus RTU master. Transfers are synchronous; the waits
// sleep in the port's waitForInput() instead of spinning, with the same timing contract.
//
// Everything runs on the thread that owns the component; it starts no thread.

#include "link/serial_io.h"
#include "link/traffic.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

enum TBaudRate : uint8_t {
    Baud600,
    Baud1200,
    Baud2400,
    Baud4800,
    Baud9600,
    Baud19200,
    Baud38400,
    Baud57600,
    Baud115200,
};

// Stored values outside the named ones are kept as they are (low 8 bits of the setting).
enum TMBProtocoll : uint8_t { mpRTU = 0, mpASCIIOmega = 1 };
enum TMBByteOrder : uint8_t { boLittleEndian = 0, boBigEndian = 1 };

// Baud rate of a TBaudRate index; 0 for an index above Baud115200.
int BaudRateOf(uint8_t index);

class TCOMPort : public QObject {
    Q_OBJECT

public:
    static constexpr int BufferSize = 8192;
    static constexpr const char* NoNameText = "Interner Fehler ! COMPort1 hat keinen Namen";

    explicit TCOMPort(QObject* owner = nullptr);
    ~TCOMPort() override;

    // --- Design-time properties -------------------------------------------------------------
    uint8_t Language() const { return fLang; }
    void SetLanguage(uint8_t v) { fLang = v; }
    uint32_t TimeOut() const { return fTimeOut; }
    void SetTimeOut(uint32_t v) { fTimeOut = v; }
    uint32_t ShortTimeOut() const { return fShortTimeOut; }
    void SetShortTimeOut(uint32_t v) { fShortTimeOut = v; }
    bool UsePM() const { return fUsePM; }
    void SetUsePM(bool v) { fUsePM = v; }
    bool OnlyCOMPort() const { return fOnlyCOMPort; }
    void SetOnlyCOMPort(bool v) { fOnlyCOMPort = v; }
    uint8_t ModID() const { return fID; }
    void SetModID(uint8_t v) { fID = v; }
    TMBProtocoll ModProtocoll() const { return fProtocoll; }
    void SetModProtocoll(TMBProtocoll v) { fProtocoll = v; }
    TMBByteOrder ModByteOrder() const { return fByteOrder; }
    void SetModByteOrder(TMBByteOrder v) { fByteOrder = v; }
    uint16_t ModErrorRepeat() const { return fErrorRepeat; }
    void SetModErrorRepeat(uint16_t v) { fErrorRepeat = v; }

    // --- Port ----------------------------------------------------------------------------------
    bool PortOk() const;
    // Why the last open failed, in the component's language; empty when it did not or the
    // reason is unknown.
    QString OpenErrorText() const;
    // Close, ReadFromIni, OpenCOMPort; returns PortOk. A component without an object name
    // shows NoNameText through ShowMessage after the attempt.
    bool Open();
    // Opens CurCOMPort with the stored line settings (any open port is closed first).
    void OpenCOMPort();
    // When open: 50 ms pause, close, 50 ms pause (lets the line settle between sessions).
    void Close();
    // The seven "<objectName>_..." keys of the settings file; nothing when fINI is empty.
    void ReadFromIni();
    void WriteToIni();

    uint8_t RxByte();
    uint16_t RxBuffer(uint16_t aLen);
    void TxByte(uint8_t aByte);
    void TxBuffer(uint16_t aLen);
    uint16_t GetInBufferCount();
    void EmptyBuffers(uint8_t aFill);

    // --- Modbus RTU master -----------------------------------------------------------------
    // One transaction of function 3, 4, 6 or 16. On failure slot 0 holds the result code:
    // 1 no reply, 2 CRC, address or function code of another request, 3 function, 4 count,
    // 5 length (or a read's byte count), 6 echo, 7 port closed, 8 line error (a reply that
    // does not end within the transaction's bound), 9 interrupted (Interrupted said so), or
    // (function + 128) * 256 + exception code.
    // A reply is taken as soon as its shape says it is complete (an exception after 5
    // bytes). A repeat goes out right after a timeout: a late reply of the attempt before
    // answers the same request, so it may be taken for it. After a transaction in which an
    // attempt timed out, a late reply may still be under way: the next request to that
    // slave is sent only after it came (and was discarded) or the guard passed. The guard
    // spans kGuardTimeouts timeouts from the last request, raised to the lateness seen
    // plus one timeout once a late reply arrived inside it (for as long as the port stays
    // open). After an interrupted attempt the next request to that slave waits, at most for
    // the rest of the attempt's timeout, for its reply to come and go. The pause before a
    // request counts from the last byte on the line. Every reception ends within the
    // timeout, the time of a 256-byte frame and the end-of-reply gap, however the line
    // behaves.
    bool SendRTU(uint8_t aFunction, uint16_t aStartRegister, uint16_t aRegisterCount, uint16_t aTimeOut);
    // The result code of the last SendRTU that failed and its start register: slot 0 may
    // hold a value read since.
    uint16_t LastError() const { return fLastError; }
    uint16_t LastErrorRegister() const { return fLastErrorRegister; }
    // Register buffer slots 0..123, 254 (start register) and 255 (count or value). The index
    // is taken as a signed byte (its low 8 bits), so 254/255 and -2/-1 are the same slots.
    void SetData(int aIndex, uint16_t aData);
    uint16_t GetData(int aIndex) const;  // 0xFFFF for other slots
    // Counts up to a full RTU frame of 256 bytes.
    uint16_t RTUCreateCRC(uint16_t aCount, bool CalcOutBuffer) const;
    bool RTUCheckCRC(uint16_t aCount) const;
    // Identification object (function 43 / MEI 14, read device id code 1) as text.
    bool GetProductID(uint8_t aObjectID, QString& aText, uint16_t aTimeOut);
    // Writes an identification object with function 110; at most 251 characters.
    bool SetProductID(uint8_t aObjectID, const QString& aText, uint16_t aTimeOut);

    // --- Late replies ---------------------------------------------------------------------------
    static constexpr int kGuardTimeouts = 4;
    // The largest lateness (ms from the end of a request to the first byte of its reply)
    // seen inside a guard since the port was opened; 0 when none was.
    uint32_t ObservedLatenessMs() const { return fObservedLateMs; }
    // Late replies discarded since the port was opened.
    int LateRepliesDiscarded() const { return fLateDiscarded; }
    // Called for every discarded late reply with its lateness in ms.
    std::function<void(uint32_t)> OnLateReplyDiscarded;
    // Longest wait of the guard after a failed transaction, in ms from its last request.
    uint32_t GuardMs() const;
    // Longest time one reception may take: timeout, a 256-byte frame at the baud rate and
    // the end-of-reply gap.
    uint32_t ReceiveBoundMs() const;

    // Asked during every wait (at least every 50 ms while set): true ends the running
    // transaction at once with result code 9. The command line hangs its signals here.
    std::function<bool()> Interrupted;
    // The last transaction ended because Interrupted said so.
    bool WasInterrupted() const { return fInterrupted; }

    // --- ASCII checksum protocol ------------------------------------------------------------
    // One command; the reply body, or empty when there is no valid reply. The reply is
    // whatever arrived within fASCIIReplyWait ms, or up to its closing carriage return.
    QString SendOmegaASCII(QChar aType, const QString& aParam, int16_t aValue);
    static QString ASCIIOmegaCreateCSUM(const QString& aString);
    static QString IntToMCNS(uint8_t aValue);
    static uint8_t MCNSToInt(const QString& aValue);

    // --- State (named as the component's fields) ------------------------------------------
    uint8_t fLang = 1;
    QString fINI;
    bool fWriteActiv = false;
    bool fReadActiv = false;
    bool fOnlyCOMPort = false;
    SerialLineSettings fCOMDCB;
    SerialStatus fCOMSTAT;
    std::unique_ptr<ISerialIO> fCOMHandle;
    uint32_t fTimeOut = 200;
    uint32_t fShortTimeOut = 50;
    bool fUsePM = false;
    uint8_t fID = 1;
    TMBProtocoll fProtocoll = mpRTU;
    TMBByteOrder fByteOrder = boBigEndian;
    // Slot 254 at [0], slot 255 at [1], slot k at [k + 2]: the header words come first in a frame.
    uint16_t fData[256] = {};
    uint16_t fErrorRepeat = 3;
    QString CurCOMPort;
    uint8_t CurBaudrate = Baud19200;
    uint8_t CurParity = 2;
    uint8_t CurStopBits = 0;
    bool IsTimeout = false;
    uint8_t InBuffer[BufferSize] = {};
    uint8_t OutBuffer[BufferSize] = {};
    // Longest wait for an ASCII reply (ms).
    uint32_t fASCIIReplyWait = 150;

    // The interface dialog, shown through PortDialog: on OK the
    // port is opened and closed once and the result of the opening is returned; false when
    // cancelled or when no dialog is installed.
    bool Execute();
    // The register test dialog; nothing when no dialog is installed.
    void ExecuteModbus();

    // The two dialogs. The core has no widgets: the window installs them (InstallPortDialogs).
    // PortDialog returns true when the user closed it with OK.
    std::function<bool(TCOMPort&)> PortDialog;
    std::function<void(TCOMPort&)> ModbusDialog;

    // Shows a modal message. The core has no widgets: the window that owns the component
    // sets this (e.g. to a message box); unset, the text goes to the log (qWarning).
    std::function<void(const QString&)> ShowMessage;

    // Every frame sent and received with the master's verdict, for whoever listens (the
    // traffic view, --trace, the health counters). Costs one test per frame when nobody does.
    TTrafficTap Traffic;

private:
    // The traffic hooks; called only while Traffic is active.
    // Called as the request is handed to the port.
    void NoteSent(uint16_t aLen, int aAttempt, bool aAscii = false);
    void NoteReceived(const uint8_t* aBytes, int n, TVerdict aVerdict, uint8_t aException = 0);
    // What the master makes of a reply of n bytes in InBuffer (the result code says less).
    TVerdict ReplyVerdict(int aFunction, int n, int aReplyLen, uint8_t* aException) const;
    void NoteReply(int aFunction, int n, int aReplyLen);
    int64_t fTxStartUs = -1;
    bool fTxAscii = false;
    uint8_t fTxFunction = 0;
    uint16_t fTxReg = 0, fTxCount = 0;
    // When the first byte of a late reply was seen while settling the line.
    int64_t fLateSeenUs = -1;

    // Runs pending events when fUsePM; false when the port was closed meanwhile.
    bool ProcessMessages();
    // Sleeps until input may have arrived or the tick counter passes the deadline.
    void WaitUntil(uint32_t deadline);
    // Stage one of a reception: false when it ended without a byte (IsTimeout says why).
    bool WaitFirstByte();
    // Receives at most aLen bytes into InBuffer. With aFunction set, the reply is complete
    // as soon as its shape for that request is (ReplyLength); otherwise, and while the
    // shape is open, after fShortTimeOut of silence or at aLen bytes. Bytes beyond stay queued.
    uint16_t Receive(uint16_t aLen, int aFunction);
    // Length of a reply to aFunction whose first aHave bytes are in InBuffer; -1 while open.
    int ReplyLength(int aFunction, int aHave) const;
    // The transaction's attempts: send, receive; repeats only missing replies.
    // Returns the received count, or -1 after fErrorRepeat timeouts (slot 0 := 1).
    int Exchange(uint16_t aRequestLen, uint16_t aReplyLen, int aFunction);
    // Result code of a reply of n bytes to aFunction (0: valid); aReplyLen 0 for open length.
    int CheckReply(int aFunction, int n, int aReplyLen);
    // A transaction of the current slave failed: a late reply may come within aWindowMs.
    void MarkUnsettled(uint32_t aWindowMs);
    bool Transact(uint8_t aFunction, uint16_t aStartRegister, uint16_t aRegisterCount, uint16_t aTimeOut);
    uint16_t fLastError = 0;
    uint16_t fLastErrorRegister = 0;
    // An attempt timed out: aOutstanding late replies may come, the first within the guard
    // of the last request, each further one within a guard after the one before.
    void MarkGuard(int aOutstanding);
    int fOutstanding = 0;
    // Interrupted asks to stop (remembered in fInterrupted).
    bool CheckInterrupted();
    // The reception ran past ReceiveBoundMs.
    bool fOverrun = false;
    bool fGuarding = false;
    bool fInterrupted = false;
    uint32_t fLastSendTick = 0;
    uint32_t fObservedLateMs = 0;
    int fLateDiscarded = 0;
    // Before a request: when the last one to this slave failed, waits until its late reply
    // has come and gone or its window passed, then discards the input.
    void SettleLine();
    // SettleLine before a transaction builds its request; false (result code 9) when
    // Interrupted ended the wait.
    bool SettleBeforeRequest();
    // Discards waiting input; the buffers stay as they are. The bytes count as aVerdict.
    void DiscardInput(TVerdict aVerdict = TVerdict::NoiseDropped);
    // Waits until the line has been quiet for aMs since our last byte sent or received: the
    // gap that separates frames (time the caller spent since counts toward it).
    void PauseSinceLineActivity(uint32_t aMs);
    std::chrono::steady_clock::time_point fLastLineActivity{};
    // The reply expected by the running transaction: fixed length for reads and writes.
    int fExpectedLen = 0;
    bool fUnsettled = false;
    uint8_t fUnsettledID = 0;
    uint32_t fSettleUntil = 0;
    void PutWord(int aPos, uint16_t aRaw) { OutBuffer[aPos] = uint8_t(aRaw); OutBuffer[aPos + 1] = uint8_t(aRaw >> 8); }
    uint16_t ReplyWord(int aPos) const { return uint16_t(InBuffer[aPos] | (InBuffer[aPos + 1] << 8)); }
    uint16_t& Slot(int aIndex) { return fData[uint8_t(int8_t(aIndex & 0xFF) + 2)]; }
};
