// The ASCII checksum protocol: a command and whatever the line answers within its wait, and
// the two-character number texts of the protocol.
#include "scripted_port.h"

#include "link/comport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::UseVirtualClock();
    fuzz::RegisterScriptedPort();
    FuzzedDataProvider in(data, size);

    TCOMPort port;
    port.fINI.clear();
    port.setObjectName(QStringLiteral("COMPort1"));
    port.CurCOMPort = QStringLiteral("FUZZ");
    port.SetModID(in.ConsumeIntegral<uint8_t>());
    static const char kTypes[] = {'R', 'W', 'w', 'F', 'N', 'r', 'X'};
    const QChar type = QLatin1Char(kTypes[in.ConsumeIntegralInRange<int>(0, 6)]);
    const QString param = QString::fromLatin1(in.ConsumeRandomLengthString(12));
    const int16_t value = in.ConsumeIntegral<int16_t>();
    const QString number = QString::fromLatin1(in.ConsumeBytesAsString(2));

    // Some inputs answer with a well-formed reply: start, body, its checksum, CR.
    const bool seal = in.ConsumeBool();
    auto& script = fuzz::Script();
    script.clear();
    uint32_t at = fuzz::Now();
    if (seal) {
        const QByteArray body = QByteArray::fromStdString(in.ConsumeRandomLengthString(40));
        const QByteArray frame = "$" + body + TCOMPort::ASCIIOmegaCreateCSUM(QString::fromLatin1(body)).toLatin1() + "\r";
        fuzz::Chunk c;
        c.at = at + in.ConsumeIntegralInRange<uint32_t>(0, 200);
        c.bytes.assign(frame.begin(), frame.end());
        at = c.at;
        script.push_back(std::move(c));
    }
    while (in.remaining_bytes() > 0) {
        at += in.ConsumeIntegralInRange<uint32_t>(0, 100);
        fuzz::Chunk c;
        c.at = at;
        c.bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
        script.push_back(std::move(c));
    }
    QByteArray line;  // everything the line carries
    for (const fuzz::Chunk& c : script) line.append(reinterpret_cast<const char*>(c.bytes.data()), qsizetype(c.bytes.size()));
    port.OpenCOMPort();
    const QString body = port.SendOmegaASCII(type, param, value);
    // An accepted reply came from the line, followed by its own checksum.
    if (!body.isEmpty() && !line.contains(body.toLatin1() + TCOMPort::ASCIIOmegaCreateCSUM(body).toLatin1())) abort();

    // Number texts: every byte value survives the round trip; any text gives a byte.
    const uint8_t n = uint8_t(value);
    if (TCOMPort::MCNSToInt(TCOMPort::IntToMCNS(n)) != n) abort();
    (void)TCOMPort::MCNSToInt(number);
    script.clear();
    return 0;
}
