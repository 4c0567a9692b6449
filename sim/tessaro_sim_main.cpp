// tessaro-sim: simulated sensors as Modbus RTU slaves on a pty or a serial device.

#include "rtu_slave.h"
#include "sim_server.h"
#include "sim_tcp.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Read by the signal handler. Each one is set only while its server runs and is cleared before
// that server goes out of scope.
tsim::SerialServer* g_server = nullptr;
tsim::TcpServer* g_tcpServer = nullptr;

void OnSignal(int)
{
    if (g_server)
        g_server->stop();
    if (g_tcpServer)
        g_tcpServer->stop();
}

const char kUsage[] =
    "Usage: tessaro-sim [options]\n"
    "Serves simulated sensors as Modbus RTU slaves, on a new pseudo-terminal, on a serial\n"
    "device or over TCP. The first line of output is the device path or port name for the\n"
    "master to open.\n"
    "Runs until interrupted (SIGINT or SIGTERM).\n"
    "\n"
    "  -d, --device FAMILY[:CODE]@ADDRESS\n"
    "                       one more sensor on the line, e.g. --device opt@1 --device spot@3\n"
    "                       (repeatable); --code, --restart-ms, --set, --status, --value and\n"
    "                       --fault after it are that sensor's own\n"
    "  -f, --family NAME    opt, coil, pyr or spot (default opt)\n"
    "  -c, --code CODE      product code, e.g. 0x0401 (defaults: opt 0x0100, coil 0x0403,\n"
    "                       pyr 0x0501, spot 0x0101); alone it also picks the family\n"
    "  -a, --address N      slave address 1 to 255 (default 1)\n"
    "      --pty            serve on a new pseudo-terminal (the default)\n"
    "      --link PATH      also create PATH as a symbolic link to the pty\n"
    "  -p, --port DEVICE    serve on a serial device instead, e.g. /dev/ttyUSB0\n"
    "      --tcp ADDR       serve over TCP as a serial device server (RTU frames as on the\n"
    "                       line); ADDR is HOST:PORT, [IPV6]:PORT or PORT (loopback);\n"
    "                       port 0 picks a free one. One client after another.\n"
    "      --mbap           with --tcp: serve Modbus TCP as a gateway would (MBAP framing;\n"
    "                       a garbled reply (crc, truncate, noise) becomes exception 11)\n"
    "  -b, --baud N         baud rate (default 19200); on a pty, given, the device answers\n"
    "                       only while the master's side runs at this rate\n"
    "      --parity P       none, odd or even (default even); a pty cannot carry parity,\n"
    "                       so there it only sets the byte time\n"
    "      --stop-bits N    1 or 2 (default 1)\n"
    "      --pace           wire time: an answer starts when the request would have crossed\n"
    "                       the line plus the turnaround, its bytes follow at the byte time;\n"
    "                       at the end the wire time of the answered requests is printed\n"
    "      --turnaround MS  the device's time from a request to its answer (default 2)\n"
    "      --restart-ms N   opt: silent time after a restart or factory default (default 2000)\n"
    "      --set REG=VALUE  preset a register (repeatable)\n"
    "      --ident ID=TEXT  identification object ID (0 maker, 1 type, 2 version, ...) reads\n"
    "                       TEXT; \\e \\a \\r \\n \\t \\\\ and \\xNN put any byte there (repeatable)\n"
    "      --status N       opt: status code of register 131; pyr, spot: status bits\n"
    "      --value X        pin the measured value (opt 0.1 mm, coil 0.01 %, pyr degrees C,\n"
    "                       spot mm) instead of the slow curve\n"
    "      --fault RULE     inject a fault (repeatable):\n"
    "                       KIND[:PARAM][@N|@rREG][*TIMES|*all]\n"
    "                       KIND: no-reply, late:MS, crc, address:ADDR, exception:CODE,\n"
    "                       truncate:BYTES, noise:BYTES, silence:MS, echo,\n"
    "                       disconnect (over TCP: the connection is closed instead)\n"
    "                       @N the N-th request on the line, @rREG requests touching register REG\n"
    "                       e.g. --fault no-reply@3  --fault exception:2@r210*all\n"
    "  -v, --verbose        print each request\n"
    "  -h, --help           show this text\n";

// Base 0 accepts decimal, "0x" hex and leading-zero octal, so "0x0401" gives 1025 and "010" gives
// 8. The whole string must be a number in [lo, hi], as "12abc" fails. *out is left untouched on
// failure.
bool ParseLong(const char* text, long lo, long hi, long* out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 0);
    if (errno || end == text || *end != '\0' || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// "\e", "\xNN" and the like as the bytes they stand for; false on a bad escape.
bool Unescape(const char* text, std::string* out)
{
    // The output is cleared first, so text left from an earlier call never mixes in.
    out->clear();
    for (const char* p = text; *p; ++p) {
        if (*p != '\\') {
            out->push_back(*p);
            continue;
        }
        // *++p moves to the character after the backslash. A trailing backslash meets the
        // terminator here and falls to the default case, which returns false.
        switch (*++p) {
        case 'e': out->push_back('\x1b'); break;
        case 'a': out->push_back('\a'); break;
        case 'r': out->push_back('\r'); break;
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case '\\': out->push_back('\\'); break;
        case 'x': {
            // \x needs exactly two hex digits. Because of the short-circuit, p[2] is read only
            // when p[1] is a digit, so a string ending in "\x" stops at the terminator.
            if (!std::isxdigit(static_cast<unsigned char>(p[1])) || !std::isxdigit(static_cast<unsigned char>(p[2])))
                return false;
            // For example, "\x1B" pushes 0x1B, and p then skips both digits.
            out->push_back(static_cast<char>(std::stoi(std::string(p + 1, 2), nullptr, 16)));
            p += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// Exit status 2 marks a command-line error, unlike the status 1 that main returns for runtime
// failures.
int Usage(const std::string& message)
{
    std::fprintf(stderr, "tessaro-sim: %s\nTry 'tessaro-sim --help'.\n", message.c_str());
    return 2;
}

// One simulated sensor and what the command line set for it.
struct DeviceSetup {
    tsim::DeviceConfig config;
    // Tells an explicit family apart from the default one, which ResolveFamily needs for checking
    // against the product code.
    bool familyGiven = false;
    bool touched = false;  // an option of its own was given
    // Pairs of register and value, with the value already masked to 16 bits.
    std::vector<std::pair<long, long>> presets;
    // -1 means not given; a given status lies in 0..0xFFFF.
    long status = -1;
    // Whether value should pin the measured value.
    bool pinValue = false;
    double value = 0;
    std::vector<tsim::FaultRule> faults;
    std::vector<std::pair<long, std::string>> idents;  // identification objects replaced
};

// "opt@3", "spot:0x0101@7" or "0x0403@2".
bool ParseDevice(const char* text, DeviceSetup* setup, std::string* error)
{
    // The address is taken after the last '@' and must be in 1..247. The part before it is FAMILY,
    // FAMILY:CODE or a bare code. For example, "spot:0x0101@7" gives spot, 0x0101 and 7, while
    // "0x0403@2" gives code 0x0403 with familyGiven still false.
    const std::string t(text);
    const size_t at = t.rfind('@');
    long address = 0;
    if (at == std::string::npos || !ParseLong(t.substr(at + 1).c_str(), 1, 247, &address)) {
        *error = "bad device '" + t + "' (FAMILY[:CODE]@ADDRESS, address 1 to 247)";
        return false;
    }
    setup->config.address = static_cast<uint8_t>(address);
    const std::string what = t.substr(0, at);
    const size_t colon = what.find(':');
    const std::string family = what.substr(0, colon);
    // It stays 0 when no code is given, which later means the family's default code.
    long code = 0;
    if (colon != std::string::npos && !ParseLong(what.substr(colon + 1).c_str(), 1, 0xFFFF, &code)) {
        *error = "bad product code in '" + t + "'";
        return false;
    }
    if (tsim::ParseFamily(family, &setup->config.family)) {
        setup->familyGiven = true;
    } else if (colon == std::string::npos && ParseLong(family.c_str(), 1, 0xFFFF, &code)) {
        // A product code alone names its family.
    } else {
        *error = "unknown family in '" + t + "'";
        return false;
    }
    setup->config.productCode = static_cast<uint16_t>(code);
    return true;
}

// The family follows from the product code when only the code is given.
bool ResolveFamily(DeviceSetup* setup, std::string* error)
{
    tsim::DeviceConfig& config = setup->config;
    // A product code of 0 means none was given, so the family stays as it is.
    if (!config.productCode)
        return true;
    tsim::Family byCode;
    // If a code names no family, an explicit family is required. If the family came from the code,
    // it replaces the default. If a family was given and differs from the code's family, that is
    // an error.
    if (!tsim::FamilyOfCode(config.productCode, &byCode)) {
        if (!setup->familyGiven) {
            *error = "the product code names no family; give --family as well";
            return false;
        }
    } else if (!setup->familyGiven) {
        config.family = byCode;
    } else if (byCode != config.family) {
        *error = "product code and family do not match";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    enum {
        // The values start at 1000 so that they cannot clash with the short option characters.
        kPty = 1000, kLink, kParity, kStopBits, kRestart, kSet, kStatus, kValue, kFault, kPace, kTurnaround, kTcp, kMbap,
        kIdent
    };
    static const option kOptions[] = {
        {"device", required_argument, nullptr, 'd'},
        {"family", required_argument, nullptr, 'f'},
        {"code", required_argument, nullptr, 'c'},
        {"address", required_argument, nullptr, 'a'},
        {"pty", no_argument, nullptr, kPty},
        {"link", required_argument, nullptr, kLink},
        {"port", required_argument, nullptr, 'p'},
        {"tcp", required_argument, nullptr, kTcp},
        {"mbap", no_argument, nullptr, kMbap},
        {"baud", required_argument, nullptr, 'b'},
        {"parity", required_argument, nullptr, kParity},
        {"stop-bits", required_argument, nullptr, kStopBits},
        {"restart-ms", required_argument, nullptr, kRestart},
        {"set", required_argument, nullptr, kSet},
        {"status", required_argument, nullptr, kStatus},
        {"value", required_argument, nullptr, kValue},
        {"fault", required_argument, nullptr, kFault},
        {"pace", no_argument, nullptr, kPace},
        {"turnaround", required_argument, nullptr, kTurnaround},
        {"ident", required_argument, nullptr, kIdent},
        {"verbose", no_argument, nullptr, 'v'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };

    // Without --device one sensor, set by --family and --address; with it, one per --device.
    std::vector<DeviceSetup> setups(1);
    // namedDevices records that --device was seen, and addressGiven records -a.
    bool namedDevices = false, addressGiven = false;
    std::string port, link;
    bool usePty = false;
    bool useTcp = false, mbap = false;
    std::string tcpHost;
    int tcpPort = 0;
    // parity uses 0 for none, 1 for odd and 2 for even, as set by --parity below.
    long baud = 19200, parity = 2, stopBits = 1;
    bool baudGiven = false, paced = false;
    long turnaround = 2;
    bool verbose = false;

    // opterr = 0 stops getopt from printing its own messages. The leading ':' in the option string
    // makes a missing value return ':' instead of '?'.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":d:f:c:a:p:b:vh", kOptions, nullptr)) != -1) {
        long v = 0;
        // Per-sensor options go to the last setup, which is the single default one or the latest
        // --device.
        DeviceSetup& setup = setups.back();
        tsim::DeviceConfig& config = setup.config;
        switch (c) {
        case 'd': {
            // Sensor options given before the first --device would go to the default setup, which
            // that --device throws away, so they are refused.
            if (!namedDevices && (setups.front().touched || setups.front().familyGiven || addressGiven))
                return Usage("the options of a sensor follow its --device; --family and --address are "
                             "for a single sensor");
            if (!namedDevices)
                setups.clear();
            namedDevices = true;
            DeviceSetup next;
            std::string error;
            if (!ParseDevice(optarg, &next, &error))
                return Usage(error);
            // Two devices may not share an address. The default setup has already been cleared, so
            // only --device entries are compared.
            for (const DeviceSetup& other : setups) {
                if (other.config.address == next.config.address)
                    return Usage("two devices at address " + std::to_string(next.config.address));
            }
            setups.push_back(next);
            break;
        }
        case 'f':
            if (namedDevices)
                return Usage("--family is for a single sensor; use --device FAMILY@ADDRESS");
            if (!tsim::ParseFamily(optarg, &config.family))
                return Usage(std::string("unknown family '") + optarg + "'");
            setup.familyGiven = true;
            break;
        case 'c':
            if (!ParseLong(optarg, 1, 0xFFFF, &v))
                return Usage(std::string("bad product code '") + optarg + "'");
            config.productCode = static_cast<uint16_t>(v);
            setup.touched = true;
            break;
        case 'a':
            if (namedDevices)
                return Usage("--address is for a single sensor; use --device FAMILY@ADDRESS");
            // -a accepts 1..255, while --device accepts 1..247.
            if (!ParseLong(optarg, 1, 255, &v))
                return Usage(std::string("bad address '") + optarg + "' (1 to 255)");
            config.address = static_cast<uint8_t>(v);
            addressGiven = true;
            break;
        case kPty: usePty = true; break;
        case kLink: link = optarg; break;
        case 'p': port = optarg; break;
        case kTcp:
            if (!tsim::ParseListenAddress(optarg, &tcpHost, &tcpPort))
                return Usage(std::string("bad TCP address '") + optarg + "' (HOST:PORT, [IPV6]:PORT or PORT)");
            useTcp = true;
            break;
        case kMbap: mbap = true; break;
        case 'b':
            if (!ParseLong(optarg, 1200, 230400, &baud))
                return Usage(std::string("bad baud rate '") + optarg + "'");
            baudGiven = true;
            break;
        case kPace: paced = true; break;
        case kTurnaround:
            if (!ParseLong(optarg, 0, 60000, &turnaround))
                return Usage(std::string("bad turnaround '") + optarg + "' (0 to 60000 ms)");
            break;
        case kParity:
            if (!std::strcmp(optarg, "none") || !std::strcmp(optarg, "N") || !std::strcmp(optarg, "n"))
                parity = 0;
            else if (!std::strcmp(optarg, "odd") || !std::strcmp(optarg, "O") || !std::strcmp(optarg, "o"))
                parity = 1;
            else if (!std::strcmp(optarg, "even") || !std::strcmp(optarg, "E") || !std::strcmp(optarg, "e"))
                parity = 2;
            else
                return Usage(std::string("bad parity '") + optarg + "' (none, odd or even)");
            break;
        case kStopBits:
            if (!ParseLong(optarg, 1, 2, &stopBits))
                return Usage(std::string("bad stop bits '") + optarg + "' (1 or 2)");
            break;
        case kRestart:
            if (!ParseLong(optarg, 0, 600000, &v))
                return Usage(std::string("bad restart time '") + optarg + "'");
            config.restartMs = static_cast<int>(v);
            setup.touched = true;
            break;
        case kSet: {
            const char* eq = std::strchr(optarg, '=');
            long reg = 0;
            if (!eq || !ParseLong(std::string(optarg, static_cast<size_t>(eq - optarg)).c_str(), 0, 0xFFFF, &reg) ||
                !ParseLong(eq + 1, -32768, 0xFFFF, &v))
                return Usage(std::string("bad preset '") + optarg + "' (REG=VALUE)");
            // Masking stores negative values as two's complement, so -1 becomes 0xFFFF.
            setup.presets.emplace_back(reg, v & 0xFFFF);
            setup.touched = true;
            break;
        }
        case kStatus:
            if (!ParseLong(optarg, 0, 0xFFFF, &setup.status))
                return Usage(std::string("bad status '") + optarg + "'");
            setup.touched = true;
            break;
        case kValue: {
            char* end = nullptr;
            // Any text left after the number is refused.
            setup.value = std::strtod(optarg, &end);
            if (end == optarg || *end != '\0')
                return Usage(std::string("bad value '") + optarg + "'");
            setup.pinValue = true;
            setup.touched = true;
            break;
        }
        case kFault: {
            tsim::FaultRule rule;
            std::string error;
            if (!tsim::ParseFaultRule(optarg, &rule, &error))
                return Usage(error);
            setup.faults.push_back(rule);
            setup.touched = true;
            break;
        }
        case kIdent: {
            const char* eq = std::strchr(optarg, '=');
            long id = 0;
            std::string text;
            if (!eq || !ParseLong(std::string(optarg, static_cast<size_t>(eq - optarg)).c_str(), 0, 255, &id) ||
                !Unescape(eq + 1, &text))
                return Usage(std::string("bad identification '") + optarg + "' (ID=TEXT)");
            setup.idents.emplace_back(id, text);
            setup.touched = true;
            break;
        }
        case 'v': verbose = true; break;
        case 'h': std::fputs(kUsage, stdout); return 0;
        // For a missing value, argv[optind - 1] is the option that lacks it.
        case ':': return Usage(std::string("option '") + argv[optind - 1] + "' needs a value");
        default: return Usage(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // Positional arguments are not accepted.
    if (optind < argc)
        return Usage(std::string("unexpected argument '") + argv[optind] + "'");
    if (usePty && !port.empty())
        return Usage("--pty and --port exclude each other");
    if (!link.empty() && !port.empty())
        return Usage("--link is for the pty only");
    // TCP cannot be combined with --pty, --port, --link or --pace.
    if (useTcp && (usePty || !port.empty() || !link.empty() || paced))
        return Usage("--tcp excludes --pty, --port, --link and --pace");
    if (mbap && !useTcp)
        return Usage("--mbap needs --tcp");
    // TcpServer takes a single slave.
    if (useTcp && namedDevices && setups.size() > 1)
        return Usage("--tcp serves one sensor; several --device are for a pty or a serial line");
    std::vector<std::unique_ptr<tsim::RtuSlave>> slaves;
    for (DeviceSetup& setup : setups) {
        std::string error;
        // The family has to be settled before the slave is built from the config.
        if (!ResolveFamily(&setup, &error))
            return Usage(error);
        slaves.push_back(std::make_unique<tsim::RtuSlave>(setup.config));
        tsim::RtuSlave& slave = *slaves.back();
        // Nobody reads the request log of a served device (--verbose prints through the
        // observer), and it runs for days: keep none.
        slave.setLogCapacity(0);
        {
            // The slave's lock is held for this block while its model is preset.
            auto lock = slave.lock();
            tsim::DeviceModel& model = slave.model();
            for (const auto& p : setup.presets) {
                // An unknown register exits with usage status 2 before anything is served.
                if (!model.hasRegister(static_cast<uint16_t>(p.first))) {
                    std::fprintf(stderr, "tessaro-sim: register %ld does not exist in the %s model\n", p.first,
                                 tsim::FamilyName(setup.config.family));
                    return 2;
                }
                model.setStoredValue(static_cast<uint16_t>(p.first), static_cast<uint16_t>(p.second));
            }
            if (setup.status >= 0) {
                // OPT takes a status code, and the other families take status bits.
                if (setup.config.family == tsim::Family::OPT)
                    model.setStatusCode(static_cast<uint16_t>(setup.status));
                else
                    model.setStatusBits(static_cast<uint16_t>(setup.status));
            }
            if (setup.pinValue)
                model.pinProcessValue(setup.value);
            for (const auto& i : setup.idents)
                model.setIdentification(static_cast<uint8_t>(i.first), i.second);
        }
        for (const auto& f : setup.faults)
            slave.addFault(f);
        if (verbose) {
            // Times relative to the start of the program. Every device sees every frame: each
            // prints its own, the first one broadcasts and frames for nobody on the line.
            const int64_t startMs = tsim::MonotonicUs() / 1000;
            // The vector of slaves grows inside this loop, so its size is 1 only for the first
            // setup.
            const bool first = slaves.size() == 1;
            std::vector<uint8_t> addresses;
            for (const DeviceSetup& other : setups)
                addresses.push_back(other.config.address);
            const uint8_t own = setup.config.address;
            // The observer captures copies of its values. For example, with devices at 1 and 3, a
            // request to 3 is printed by the second device, and a request to 5 or to address 0 is
            // printed by the first.
            slave.setObserver([startMs, first, own, addresses](const tsim::RequestRecord& r) {
                const bool nobodys =
                    std::find(addresses.begin(), addresses.end(), r.address) == addresses.end();
                if (r.address != own && !(first && nobodys))
                    return;
                tsim::RequestRecord shown = r;
                shown.timeMs -= startMs;
                std::printf("%s\n", tsim::DescribeRequest(shown).c_str());
                std::fflush(stdout);
            });
        }
    }

    // sa_flags is 0, so SA_RESTART is not set, and blocking calls interrupted by a signal return
    // EINTR. The shown TCP loops retry on EINTR.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // With SIGPIPE ignored, a write to a peer that has closed returns an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);

    std::string path, error;
    if (useTcp) {
        const tsim::DeviceConfig& config = setups.front().config;
        // A code of 0 is shown as the family's default code.
        const uint16_t code = config.productCode ? config.productCode : tsim::DefaultProductCode(config.family);
        tsim::TcpServer tcp(*slaves.front(), mbap);
        tcp.setTurnaroundMs(static_cast<int>(turnaround));
        if (!tcp.listen(tcpHost, tcpPort, &error)) {
            std::fprintf(stderr, "tessaro-sim: %s\n", error.c_str());
            return 1;
        }
        // The pointer is set before the handlers are installed, and it is cleared after run() and
        // before tcp is destroyed.
        g_tcpServer = &tcp;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        // The port name is the first line on stdout, flushed at once so that a parent reading a
        // pipe sees it without waiting.
        std::printf("%s\n", tcp.portName().c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "tessaro-sim: %s sensor, product code 0x%04X, address %u, on %s\n",
                     tsim::FamilyName(config.family), code, config.address, tcp.portName().c_str());
        const bool ok = tcp.run(&error);
        g_tcpServer = nullptr;
        if (!ok) {
            std::fprintf(stderr, "tessaro-sim: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

    // The first slave goes to the constructor, and the others are added to the same line.
    tsim::SerialServer server(*slaves.front());
    for (size_t i = 1; i < slaves.size(); ++i)
        server.addSlave(*slaves[i]);
    server.setLine(static_cast<int>(baud), static_cast<int>(parity), static_cast<int>(stopBits), baudGiven);
    server.setTurnaroundMs(static_cast<int>(turnaround));
    server.setPaced(paced);
    if (port.empty()) {
        if (!server.openPty(&path, &error)) {
            std::fprintf(stderr, "tessaro-sim: %s\n", error.c_str());
            return 1;
        }
        if (!link.empty()) {
            struct stat st;
            // Only an existing symbolic link is replaced. Any other file at that path makes
            // symlink fail, and the program exits with 1.
            if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                unlink(link.c_str());
            if (symlink(path.c_str(), link.c_str()) != 0) {
                std::fprintf(stderr, "tessaro-sim: cannot create %s: %s\n", link.c_str(), std::strerror(errno));
                return 1;
            }
        }
    } else {
        if (!server.openDevice(port, static_cast<int>(baud), static_cast<int>(parity), static_cast<int>(stopBits), &error)) {
            std::fprintf(stderr, "tessaro-sim: %s\n", error.c_str());
            return 1;
        }
        path = port;
    }

    g_server = &server;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    for (const DeviceSetup& setup : setups) {
        const tsim::DeviceConfig& config = setup.config;
        const uint16_t code = config.productCode ? config.productCode : tsim::DefaultProductCode(config.family);
        std::fprintf(stderr, "tessaro-sim: %s sensor, product code 0x%04X, address %u, on %s%s%s\n",
                     tsim::FamilyName(config.family), code, config.address, path.c_str(),
                     port.empty() && !baudGiven ? "" : (", " + std::to_string(baud) + " baud").c_str(),
                     paced ? ", paced" : "");
    }

    const bool ok = server.run(&error);
    g_server = nullptr;
    // firstUs below 0 means no request was answered, and the span is then printed as 0.
    if (paced) {
        const tsim::SerialServer::WireStats w = server.wireStats();
        std::fprintf(stderr,
                     "tessaro-sim: %d answered requests, wire floor %.1f ms, first request to last answer %.1f ms\n",
                     w.requests, w.floorUs / 1000.0, w.firstUs < 0 ? 0.0 : (w.lastUs - w.firstUs) / 1000.0);
    }
    // The link is removed whether run() succeeded or failed.
    if (!link.empty())
        unlink(link.c_str());
    if (!ok) {
        std::fprintf(stderr, "tessaro-sim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
