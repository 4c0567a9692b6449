// ASCII checksum protocol of TCOMPort: "$", address, command, checksum, carriage return.

#include "link/comport.h"

#include "store/settings.h"

#include <algorithm>

QString TCOMPort::IntToMCNS(uint8_t aValue)
{
    if (aValue < 10)
        return QStringLiteral("0") + QString::number(aValue);
    if (aValue < 100)
        return QString::number(aValue);
    // 100..255: a letter for the tens ("A" = 10 .. "P" = 25), then the units digit.
    return QString(QChar('A' + (aValue / 10 - 10))) + QString::number(aValue % 10);
}

uint8_t TCOMPort::MCNSToInt(const QString& aValue)
{
    if (aValue.size() != 2)
        return 0;
    const QChar first = aValue.at(0);
    const QChar second = aValue.at(1);
    if (first >= QLatin1Char('A') && first <= QLatin1Char('P')) {
        if (!second.isDigit() || second.unicode() > '9')
            return 0;
        const int tens = first.unicode() - 'A' + 10;
        return uint8_t(tens * 10 + (second.unicode() - '0'));
    }
    bool ok = false;
    const int v = aValue.toInt(&ok, 10);
    return ok ? uint8_t(v) : 0;
}

QString TCOMPort::ASCIIOmegaCreateCSUM(const QString& aString)
{
    unsigned sum = 0;
    for (const QChar c : aString)
        sum += c.unicode() & 0xFF;
    return IntToMCNS(uint8_t(sum & 0xFF));
}

QString TCOMPort::SendOmegaASCII(QChar aType, const QString& aParam, int16_t aValue)
{
    const QString address = IntToMCNS(fID);
    QString frame;
    if (aType == QLatin1Char('F') || aType == QLatin1Char('N')) {
        frame = QStringLiteral("$") + address + aType + QStringLiteral("0\r");
    } else {
        QString body = address + QStringLiteral("01") + aType + aParam;
        if (aType == QLatin1Char('W') || aType == QLatin1Char('w'))
            body += QString::number(aValue).rightJustified(6, QLatin1Char('0'));
        frame = QStringLiteral("$") + body + ASCIIOmegaCreateCSUM(body) + QStringLiteral("\r");
    }

    EmptyBuffers(0);
    // A parameter text too long for the transmit buffer cannot be sent whole.
    if (frame.size() > BufferSize)
        return QString();
    for (int i = 0; i < frame.size(); ++i)
        OutBuffer[i] = uint8_t(frame.at(i).unicode());
    if (Traffic.Active())
        NoteSent(uint16_t(frame.size()), 0, true);
    TxBuffer(uint16_t(frame.size()));

    // Whatever has arrived within fASCIIReplyWait counts as the whole reply; a reply ends
    // with its carriage return, so there is no need to wait beyond that.
    const uint32_t deadline = GetTickCount32() + fASCIIReplyWait;
    int n = 0;
    while (PortOk()) {
        const int waiting = GetInBufferCount();
        if (fCOMSTAT.lineError) {
            EmptyBuffers(0xEE);
            if (Traffic.Active())
                NoteReceived(nullptr, 0, TVerdict::WrongLength);
            return QString();
        }
        if (waiting >= BufferSize - n)
            return QString();
        if (waiting > 0)
            n += fCOMHandle->read(InBuffer + n, waiting);
        if ((n > 0 && InBuffer[n - 1] == '\r') || int32_t(GetTickCount32() - deadline) >= 0)
            break;
        fCOMHandle->waitForInput(int(std::max<int32_t>(1, int32_t(deadline - GetTickCount32()))));
    }
    if (n < 3) {
        if (Traffic.Active())
            NoteReceived(InBuffer, n, n == 0 ? TVerdict::Timeout : TVerdict::WrongLength);
        return QString();
    }
    // Start and end characters are dropped unexamined; only the checksum is tested.
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(InBuffer + 1), n - 2);
    const QString received = RightText(text, 2);
    const QString body = LeftText(text, int(text.size()) - 2);
    const bool valid = ASCIIOmegaCreateCSUM(body) == received;
    if (Traffic.Active())
        NoteReceived(InBuffer, n, valid ? TVerdict::Ok : TVerdict::CrcError);
    return valid ? body : QString();
}
