// tessaro-sim: one simulated sensor as a Modbus RTU slave on a pty or a serial device.

#include "rtu_slave.h"
#include "sim_server.h"

#include <cerrno>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

tsim::SerialServer* g_server = nullptr;

void OnSignal(int)
{
    if (g_server)
        g_server->stop();
}

const char kUsage[] =
    "Usage: tessaro-sim [options]\n"
    "Serves one simulated sensor as a Modbus RTU slave, on a new pseudo-terminal or on a\n"
    "serial device. The first line of output is the device path for the master to open.\n"
    "Runs until interrupted (SIGINT or SIGTERM).\n"
    "\n"
    "  -f, --family NAME    opt, coil, pyr or spot (default opt)\n"
    "  -c, --code CODE      product code, e.g. 0x0401 (defaults: opt 0x0100, coil 0x0403,\n"
    "                       pyr 0x0501, spot 0x0101); alone it also picks the family\n"
    "  -a, --address N      slave address 1 to 255 (default 1)\n"
    "      --pty            serve on a new pseudo-terminal (the default)\n"
    "      --link PATH      also create PATH as a symbolic link to the pty\n"
    "  -p, --port DEVICE    serve on a serial device instead, e.g. /dev/ttyUSB0\n"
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
    "      --status N       opt: status code of register 131; pyr, spot: status bits\n"
    "      --value X        pin the measured value (opt 0.1 mm, coil 0.01 %, pyr degrees C,\n"
    "                       spot mm) instead of the slow curve\n"
    "      --fault RULE     inject a fault (repeatable):\n"
    "                       KIND[:PARAM][@N|@rREG][*TIMES|*all]\n"
    "                       KIND: no-reply, late:MS, crc, address:ADDR, exception:CODE,\n"
    "                       truncate:BYTES, noise:BYTES, silence:MS, echo\n"
    "                       @N the N-th request, @rREG requests touching register REG\n"
    "                       e.g. --fault no-reply@3  --fault exception:2@r210*all\n"
    "  -v, --verbose        print each request\n"
    "  -h, --help           show this text\n";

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

int Usage(const std::string& message)
{
    std::fprintf(stderr, "tessaro-sim: %s\nTry 'tessaro-sim --help'.\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    enum { kPty = 1000, kLink, kParity, kStopBits, kRestart, kSet, kStatus, kValue, kFault, kPace, kTurnaround };
    static const option kOptions[] = {
        {"family", required_argument, nullptr, 'f'},
        {"code", required_argument, nullptr, 'c'},
        {"address", required_argument, nullptr, 'a'},
        {"pty", no_argument, nullptr, kPty},
        {"link", required_argument, nullptr, kLink},
        {"port", required_argument, nullptr, 'p'},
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
        {"verbose", no_argument, nullptr, 'v'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };

    tsim::DeviceConfig config;
    bool familyGiven = false;
    std::string port, link;
    bool usePty = false;
    long baud = 19200, parity = 2, stopBits = 1;
    bool baudGiven = false, paced = false;
    long turnaround = 2;
    std::vector<std::pair<long, long>> presets;
    long status = -1;
    bool pinValue = false;
    double value = 0;
    std::vector<tsim::FaultRule> faults;
    bool verbose = false;

    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":f:c:a:p:b:vh", kOptions, nullptr)) != -1) {
        long v = 0;
        switch (c) {
        case 'f':
            if (!tsim::ParseFamily(optarg, &config.family))
                return Usage(std::string("unknown family '") + optarg + "'");
            familyGiven = true;
            break;
        case 'c':
            if (!ParseLong(optarg, 1, 0xFFFF, &v))
                return Usage(std::string("bad product code '") + optarg + "'");
            config.productCode = static_cast<uint16_t>(v);
            break;
        case 'a':
            if (!ParseLong(optarg, 1, 255, &v))
                return Usage(std::string("bad address '") + optarg + "' (1 to 255)");
            config.address = static_cast<uint8_t>(v);
            break;
        case kPty: usePty = true; break;
        case kLink: link = optarg; break;
        case 'p': port = optarg; break;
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
            break;
        case kSet: {
            const char* eq = std::strchr(optarg, '=');
            long reg = 0;
            if (!eq || !ParseLong(std::string(optarg, static_cast<size_t>(eq - optarg)).c_str(), 0, 0xFFFF, &reg) ||
                !ParseLong(eq + 1, -32768, 0xFFFF, &v))
                return Usage(std::string("bad preset '") + optarg + "' (REG=VALUE)");
            presets.emplace_back(reg, v & 0xFFFF);
            break;
        }
        case kStatus:
            if (!ParseLong(optarg, 0, 0xFFFF, &status))
                return Usage(std::string("bad status '") + optarg + "'");
            break;
        case kValue: {
            char* end = nullptr;
            value = std::strtod(optarg, &end);
            if (end == optarg || *end != '\0')
                return Usage(std::string("bad value '") + optarg + "'");
            pinValue = true;
            break;
        }
        case kFault: {
            tsim::FaultRule rule;
            std::string error;
            if (!tsim::ParseFaultRule(optarg, &rule, &error))
                return Usage(error);
            faults.push_back(rule);
            break;
        }
        case 'v': verbose = true; break;
        case 'h': std::fputs(kUsage, stdout); return 0;
        case ':': return Usage(std::string("option '") + argv[optind - 1] + "' needs a value");
        default: return Usage(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc)
        return Usage(std::string("unexpected argument '") + argv[optind] + "'");
    if (usePty && !port.empty())
        return Usage("--pty and --port exclude each other");
    if (!link.empty() && !port.empty())
        return Usage("--link is for the pty only");
    if (config.productCode) {
        tsim::Family byCode;
        if (!tsim::FamilyOfCode(config.productCode, &byCode)) {
            if (!familyGiven)
                return Usage("the product code names no family; give --family as well");
        } else if (!familyGiven) {
            config.family = byCode;
        } else if (byCode != config.family) {
            return Usage("product code and family do not match");
        }
    }

    tsim::RtuSlave slave(config);
    // Nobody reads the request log of a served device (--verbose prints through the
    // observer), and it runs for days: keep none.
    slave.setLogCapacity(0);
    {
        auto lock = slave.lock();
        tsim::DeviceModel& model = slave.model();
        for (const auto& p : presets) {
            if (!model.hasRegister(static_cast<uint16_t>(p.first))) {
                std::fprintf(stderr, "tessaro-sim: register %ld does not exist in this model\n", p.first);
                return 2;
            }
            model.setStoredValue(static_cast<uint16_t>(p.first), static_cast<uint16_t>(p.second));
        }
        if (status >= 0) {
            if (config.family == tsim::Family::OPT)
                model.setStatusCode(static_cast<uint16_t>(status));
            else
                model.setStatusBits(static_cast<uint16_t>(status));
        }
        if (pinValue)
            model.pinProcessValue(value);
    }
    for (const auto& f : faults)
        slave.addFault(f);
    if (verbose) {
        // Times relative to the start of the program.
        const int64_t startMs = tsim::MonotonicUs() / 1000;
        slave.setObserver([startMs](const tsim::RequestRecord& r) {
            tsim::RequestRecord shown = r;
            shown.timeMs -= startMs;
            std::printf("%s\n", tsim::DescribeRequest(shown).c_str());
            std::fflush(stdout);
        });
    }

    tsim::SerialServer server(slave);
    server.setLine(static_cast<int>(baud), static_cast<int>(parity), static_cast<int>(stopBits), baudGiven);
    server.setTurnaroundMs(static_cast<int>(turnaround));
    server.setPaced(paced);
    std::string path, error;
    if (port.empty()) {
        if (!server.openPty(&path, &error)) {
            std::fprintf(stderr, "tessaro-sim: %s\n", error.c_str());
            return 1;
        }
        if (!link.empty()) {
            struct stat st;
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
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    const uint16_t code = config.productCode ? config.productCode : tsim::DefaultProductCode(config.family);
    std::fprintf(stderr, "tessaro-sim: %s sensor, product code 0x%04X, address %u, on %s%s%s\n",
                 tsim::FamilyName(config.family), code, config.address, path.c_str(),
                 port.empty() && !baudGiven ? "" : (", " + std::to_string(baud) + " baud").c_str(),
                 paced ? ", paced" : "");

    const bool ok = server.run(&error);
    g_server = nullptr;
    if (paced) {
        const tsim::SerialServer::WireStats w = server.wireStats();
        std::fprintf(stderr,
                     "tessaro-sim: %d answered requests, wire floor %.1f ms, first request to last answer %.1f ms\n",
                     w.requests, w.floorUs / 1000.0, w.firstUs < 0 ? 0.0 : (w.lastUs - w.firstUs) / 1000.0);
    }
    if (!link.empty())
        unlink(link.c_str());
    if (!ok) {
        std::fprintf(stderr, "tessaro-sim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
