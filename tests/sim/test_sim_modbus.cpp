// libmodbus, an independent master, against the simulator: tessaro-sim as a process on a
// pty, and the models served in a thread of the test. Reads, writes, exceptions and the
// injected faults must come back as from any standard slave.

#include "sim_defaults.h"

#include "sim/rtu_slave.h"
#include "sim/sim_server.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <string>
#include <vector>

// Passed to posix_spawn in run, so the child starts with the same environment as the test process.
extern char** environ;

using namespace simtest;

namespace {

// tessaro-sim as a child process; its standard output comes through a pipe.
class SimProcess {
public:
    // Kills and reaps any child that finish has not already collected (finish sets pid_ to -1 once
    // it has). A failed assertion therefore never leaves a simulator running or a zombie behind.
    // Then the read end of the pipe is closed.
    ~SimProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }

    // TESSARO_SIM_EXE names the simulator binary to run.
    bool start(const std::vector<std::string>& args) { return run(TESSARO_SIM_EXE, args); }

    bool run(const std::string& program, const std::vector<std::string>& args)
    {
        int fds[2];
        // Both ends are close-on-exec. dup2 gives the child a copy on descriptor 1 without that
        // flag, so the child keeps only its standard output. Standard error is not redirected and
        // stays with the test.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // argv[0] is the program path. argv points into the strings of all, so all must live until
        // posix_spawn returns.
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // No spawn attributes are given; rc is posix_spawn's error number, 0 on success.
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write end. Otherwise the pipe never reports end of file, and
        // readLine and readAll would wait out their whole timeout after the child exits.
        close(fds[1]);
        out_ = fds[0];
        return rc == 0;
    }

    // One line of output, waiting at most timeoutMs; empty at the end or on timeout.
    std::string readLine(int timeoutMs = 5000)
    {
        // The deadline is fixed once, so several partial reads together still wait at most
        // timeoutMs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Complete lines already buffered are returned first, without their newline: with
            // buffer "a\nb" the call returns "a" and keeps "b".
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - std::chrono::steady_clock::now()).count());
            // An unterminated last line stays in buffer_ and is only returned by readAll.
            if (left <= 0 || !readMore(left))
                return std::string();
        }
    }

    // Everything up to the end of the output.
    std::string readAll(int timeoutMs = 5000)
    {
        // Reads until end of file, a failed poll or the deadline. It then returns everything
        // gathered, including text that readLine left over.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - std::chrono::steady_clock::now()).count());
            if (left <= 0 || !readMore(left))
                break;
        }
        std::string all;
        // Swapping leaves buffer_ empty, so a later read starts fresh.
        all.swap(buffer_);
        return all;
    }

    // Sends a signal (0: none) and waits for the exit; the exit code, or -1 when it did not
    // end in time or ended by a signal.
    int finish(int sig, int timeoutMs = 5000)
    {
        // Signal 0 skips kill, so finish can also wait for a child that ends by itself, as with
        // --help.
        if (sig)
            kill(pid_, sig);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            // WNOHANG polling every 10 ms lets the wait give up at the deadline instead of
            // blocking.
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                // Cleared so the destructor does not signal a process id the system may already
                // have given to another process.
                pid_ = -1;
                // A death by signal counts as -1. The tests' expectation of 0 after SIGTERM or
                // SIGINT therefore needs the simulator to handle the signal and exit normally.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // On timeout pid_ stays set, and the destructor kills the child.
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    // One poll and at most one read of up to 4096 bytes. Returns false on timeout, poll error, end
    // of file or read error, and true when bytes were appended.
    bool readMore(int timeoutMs)
    {
        pollfd p = {out_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0)
            return false;
        buffer_.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// A libmodbus RTU master on a device path.
class Master {
public:
    Master(const std::string& path, int slave)
    {
        // 19200 baud, even parity, 8 data bits, 1 stop bit. ServesAGivenSerialDevice starts the
        // simulator with the same baud and parity.
        ctx_ = modbus_new_rtu(path.c_str(), 19200, 'E', 8, 1);
        if (!ctx_)
            return;
        modbus_set_slave(ctx_, slave);
        // 0 s plus 400000 µs gives a 400 ms response timeout. It bounds every ETIMEDOUT
        // expectation, and the late:1000 fault in FaultAndPresetOptions must exceed it.
        modbus_set_response_timeout(ctx_, 0, 400000);
        // A failed open leaves connected_ false, which ok() reports; the destructor still frees
        // the context.
        connected_ = modbus_connect(ctx_) == 0;
    }
    ~Master()
    {
        if (ctx_) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
    }
    bool ok() const { return ctx_ && connected_; }
    modbus_t* ctx() { return ctx_; }

    // One register; -1 on failure (errno from libmodbus).
    int read1(int reg)
    {
        uint16_t v = 0;
        // A register holds 0..65535, so -1 cannot be mistaken for a value.
        return modbus_read_registers(ctx_, reg, 1, &v) == 1 ? v : -1;
    }
    int64_t read32(int reg)
    {
        // High word first: {0xFFFF, 0xFF38} becomes 0xFFFFFF38, which the int32_t cast turns into
        // -200.
        uint16_t v[2] = {};
        if (modbus_read_registers(ctx_, reg, 2, v) != 2)
            return INT64_MIN;
        return static_cast<int32_t>((static_cast<uint32_t>(v[0]) << 16) | v[1]);
    }
    // The errno of a failing read.
    int readError(int reg)
    {
        uint16_t v = 0;
        // errno is cleared first so a stale code is not reported; a successful read returns 0.
        errno = 0;
        return modbus_read_registers(ctx_, reg, 1, &v) == -1 ? errno : 0;
    }
    // Flushes what a fault left on the line.
    void settle()
    {
        // The pause lets the rest of a damaged, truncated or late reply arrive. modbus_flush then
        // discards it, so the next request does not read it as its own reply.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        modbus_flush(ctx_);
    }

private:
    modbus_t* ctx_ = nullptr;
    bool connected_ = false;
};

// A model served on a pty from a thread of the test.
class ServedSlave {
public:
    // slave is declared before server_, so it is constructed first and exists when server_ is
    // built from it.
    explicit ServedSlave(const tsim::DeviceConfig& config) : slave(config), server_(slave)
    {
        std::string error;
        // openPty fills path with the pty the master will open; a failure is reported with the
        // server's error text.
        ok_ = server_.openPty(&path, &error);
        EXPECT_TRUE(ok_) << error;
        if (ok_)
            thread_ = std::thread([this] {
                std::string e;
                runOk_ = server_.run(&e);
            });
    }
    ~ServedSlave()
    {
        // stop comes before join, and join must finish before runOk_ is read.
        server_.stop();
        if (thread_.joinable())
            thread_.join();
        // A failed run is only reported when the pty had opened; otherwise the constructor's
        // expectation has already failed.
        EXPECT_TRUE(!ok_ || runOk_);
    }
    tsim::RtuSlave slave;
    std::string path;

private:
    tsim::SerialServer server_;
    std::thread thread_;
    bool ok_ = false;
    bool runOk_ = false;
};

}  // namespace

// --help must exit with 0 and name every option. Each bad command line must exit with code 2 and
// print nothing on standard output.
TEST(SimProcess, HelpAndBadOptions)
{
    {
        SimProcess p;
        ASSERT_TRUE(p.start({"--help"}));
        const std::string text = p.readAll();
        EXPECT_EQ(p.finish(0), 0);
        // Each option is searched for in the help text, and a missing one is named in the failure.
        for (const char* option : {"--family", "--code", "--address", "--pty", "--port", "--baud", "--parity",
                                   "--fault", "--verbose", "--help", "--pace", "--turnaround"})
            EXPECT_NE(text.find(option), std::string::npos) << option;
    }
    // Each entry is a command line the simulator must refuse: an unknown family or fault, values
    // out of range, options that conflict, and a stray positional argument.
    const std::vector<std::vector<std::string>> bad = {
        {"--family", "toaster"},
        {"--code", "0x0200"},
        {"--code", "0x0401", "--family", "opt"},
        {"--address", "0"},
        {"--fault", "sometimes"},
        {"--pty", "--port", "/dev/null"},
        {"--parity", "mark"},
        {"--turnaround", "-1"},
        {"--baud", "75"},
        {"--set", "9999=1"},
        {"extra"},
    };
    for (const auto& args : bad) {
        SimProcess p;
        ASSERT_TRUE(p.start(args));
        // Standard output is the pipe the tests read the pty path from, so error text must not
        // appear there.
        EXPECT_EQ(p.readAll(), "") << "nothing on standard output: " << args[0];
        EXPECT_EQ(p.finish(0), 2) << args[0];
    }
}

TEST(SimProcess, ServesLibmodbusOnAPtyUntilSignalled)
{
    // Both signals must end the simulator with exit code 0 and remove the link.
    for (int sig : {SIGTERM, SIGINT}) {
        SimProcess p;
        const std::string link = ::testing::TempDir() + "tessaro-sim-link";
        // --link asks for a symlink to the pty, and --verbose for a log line per request, checked
        // at the end.
        ASSERT_TRUE(p.start({"--family", "coil", "--code", "0x0401", "--address", "17", "--link", link, "--verbose"}));
        const std::string path = p.readLine();
        // rfind at position 0 tests only for the prefix: the first line must be the pty path.
        ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << "first line: " << path;
        // readlink does not terminate the string; the zeroed buffer and the size - 1 keep a
        // terminator.
        char target[256] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(path, target);
        {
            Master m(path, 17);
            ASSERT_TRUE(m.ok()) << modbus_strerror(errno);
            // Register 8 holds the product code given with --code.
            EXPECT_EQ(m.read1(8), 0x0401);
            // Block read of the eleven linearisation points.
            uint16_t lin[11];
            ASSERT_EQ(modbus_read_registers(m.ctx(), 400, 11, lin), 11);
            for (uint16_t v : lin)
                EXPECT_EQ(v, 0);
            // Writes, single and multiple, read back.
            ASSERT_EQ(modbus_write_register(m.ctx(), 25, 0), 1);
            EXPECT_EQ(m.read1(25), 0);
            const uint16_t points[3] = {100, 200, 300};
            ASSERT_EQ(modbus_write_registers(m.ctx(), 400, 3, points), 3);
            ASSERT_EQ(modbus_read_registers(m.ctx(), 400, 3, lin), 3);
            EXPECT_EQ(lin[2], 300);
            // Exceptions as a standard slave gives them.
            EXPECT_EQ(m.readError(1000), EMBXILADD);
            uint16_t v = 1;
            errno = 0;
            // Register 8 is read-only, so writing it is also exception 2.
            EXPECT_EQ(modbus_write_register(m.ctx(), 8, v), -1);
            EXPECT_EQ(errno, EMBXILADD);
            // Register 411 refuses the value 50 with exception 3, EMBXILVAL.
            EXPECT_EQ(modbus_write_register(m.ctx(), 411, 50), -1);
            EXPECT_EQ(errno, EMBXILVAL);
            uint8_t coils[1];
            // Function 1 (read coils) is not supported: exception 1.
            EXPECT_EQ(modbus_read_bits(m.ctx(), 0, 1, coils), -1);
            EXPECT_EQ(errno, EMBXILFUN);
            // Another address: nobody answers.
            modbus_set_slave(m.ctx(), 18);
            EXPECT_EQ(m.readError(8), ETIMEDOUT);
        }
        // The Master's scope has ended, so the pty is closed before the signal is sent.
        EXPECT_EQ(p.finish(sig), 0) << "signal " << sig;
        struct stat st;
        EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link is removed at the end";
        // --verbose printed each request.
        const std::string log = p.readAll(1000);
        EXPECT_NE(log.find("fn 3 reg 8 n 1"), std::string::npos) << log;
        EXPECT_NE(log.find("fn 6 reg 25 n 1 = 0"), std::string::npos) << log;
        EXPECT_NE(log.find("fn 16 reg 400 n 3 = 100,200,300"), std::string::npos) << log;
        EXPECT_NE(log.find("reg 1000 n 1 -> exception 2"), std::string::npos) << log;
    }
}

// Five faults are bound to request numbers 1 to 4 and 6, and one to register 9. Requests are
// numbered in the order the master sends them. Request 5 is the only one that reads register 9, so
// each readError below meets exactly one fault.
TEST(SimProcess, FaultAndPresetOptions)
{
    SimProcess p;
    ASSERT_TRUE(p.start({"--family", "opt", "--restart-ms", "300", "--set", "112=7", "--value", "12345",
                         "--status", "1150", "--fault", "no-reply@1", "--fault", "crc@2", "--fault", "address@3",
                         "--fault", "exception:4@4", "--fault", "truncate:2@r9", "--fault", "late:1000@6"}));
    const std::string path = p.readLine();
    ASSERT_FALSE(path.empty());
    Master m(path, 1);
    ASSERT_TRUE(m.ok());
    // Request 1 gets no reply; after each fault, settle clears the line before the next request.
    EXPECT_EQ(m.readError(8), ETIMEDOUT);
    m.settle();
    EXPECT_EQ(m.readError(8), EMBBADCRC);
    m.settle();
    EXPECT_EQ(m.readError(8), EMBBADSLAVE);
    m.settle();
    // Exception 4 is reported by libmodbus as EMBXSFAIL.
    EXPECT_EQ(m.readError(8), EMBXSFAIL);
    m.settle();
    EXPECT_EQ(m.readError(9), ETIMEDOUT) << "truncated: libmodbus waits for the missing bytes";
    m.settle();
    EXPECT_EQ(m.readError(8), ETIMEDOUT) << "late beyond the timeout";
    // Request 6's reply comes 1000 ms after the request. The 400 ms timeout plus this 800 ms sleep
    // and settle's 50 ms put the flush at about 1250 ms, so it removes that reply before register
    // 8 is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    m.settle();
    // The opt family's product code, as in the slave tests.
    EXPECT_EQ(m.read1(8), 0x0100);
    // --set 112=7 preset register 112, and --status 1150 shows in register 131.
    EXPECT_EQ(m.read1(112), 7);
    EXPECT_EQ(m.read1(131), 1150);
    // Writing 119 starts measuring; with --value given, registers 10..11 read 12345.
    ASSERT_EQ(modbus_write_register(m.ctx(), 119, 0), 1);
    EXPECT_EQ(m.read32(10), 12345);
    // Restart: answered, then silent for the restart time.
    ASSERT_EQ(modbus_write_register(m.ctx(), 121, 0), 1);
    // With --restart-ms 300 the device is silent after the restart. This request falls inside that
    // pause and times out after 400 ms.
    EXPECT_EQ(m.readError(8), ETIMEDOUT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m.settle();
    EXPECT_EQ(m.read1(8), 0x0100);
    EXPECT_EQ(p.finish(SIGTERM), 0);
}

TEST(SimProcess, ServesAGivenSerialDevice)
{
    // A crossed pair of ptys from socat stands in for a serial line with two ends.
    const std::string socatPath = "/usr/bin/socat";
    if (access(socatPath.c_str(), X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    const std::string a = ::testing::TempDir() + "tessaro-line-a";
    const std::string b = ::testing::TempDir() + "tessaro-line-b";
    // Links left from an earlier run are removed, so the wait below only sees the new ones.
    unlink(a.c_str());
    unlink(b.c_str());
    SimProcess line;
    ASSERT_TRUE(line.run(socatPath, {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b}));
    // socat creates the links shortly after it starts. The loop polls up to 200 times, 10 ms
    // apart, 2 s in all.
    for (int i = 0; i < 200 && (access(a.c_str(), F_OK) != 0 || access(b.c_str(), F_OK) != 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(access(b.c_str(), F_OK), 0);

    SimProcess p;
    // --port serves the existing device a, while the master opens the other end b.
    ASSERT_TRUE(p.start({"--port", a, "--baud", "19200", "--parity", "even", "--family", "spot", "--address", "9"}));
    EXPECT_EQ(p.readLine(), a) << "the first line names the device";
    {
        Master m(b, 9);
        ASSERT_TRUE(m.ok());
        EXPECT_EQ(m.read1(8), 0x0101);
        // The spot family's 32-bit value at 264..265 reads 200 here.
        EXPECT_EQ(m.read32(264), 200);
    }
    EXPECT_EQ(p.finish(SIGTERM), 0);
    // socat's exit code is not checked; it only has to end.
    line.finish(SIGTERM);
}

TEST(SimInProcess, LibmodbusReadsTheDefaultsOfEveryFamily)
{
    // Each family is served in turn at address 5, and each default listed for it in kDefaults is
    // read through libmodbus.
    for (Family f : {Family::OPT, Family::COIL, Family::PYR, Family::SPOT}) {
        tsim::DeviceConfig cfg;
        cfg.family = f;
        cfg.address = 5;
        ServedSlave served(cfg);
        Master m(served.path, 5);
        ASSERT_TRUE(m.ok());
        int requests = 0;
        for (const Default& d : kDefaults) {
            if (d.family != f)
                continue;
            ++requests;
            // A wide default is one function 3 request for two registers, so the log below expects
            // count 2 for it.
            if (d.wide)
                EXPECT_EQ(m.read32(d.reg), d.value) << tsim::FamilyName(f) << " " << d.reg;
            else
                EXPECT_EQ(m.read1(d.reg), d.value) << tsim::FamilyName(f) << " " << d.reg;
        }
        // The log holds the reads in order, as the slave saw them.
        const auto log = served.slave.requestLog();
        // One log entry per read: neither libmodbus nor the server may add retries or extra
        // frames.
        ASSERT_EQ(static_cast<int>(log.size()), requests);
        size_t i = 0;
        for (const Default& d : kDefaults) {
            if (d.family != f)
                continue;
            EXPECT_EQ(log[i].function, 3);
            EXPECT_EQ(log[i].reg, d.reg);
            EXPECT_EQ(log[i].count, d.wide ? 2 : 1);
            ++i;
        }
    }
}

TEST(SimInProcess, LibmodbusWritesReachTheModel)
{
    tsim::DeviceConfig cfg;
    cfg.family = Family::SPOT;
    ServedSlave served(cfg);
    Master m(served.path, 1);
    ASSERT_TRUE(m.ok());
    const uint16_t q1On[2] = {0xFFFF, 0xFF38};  // -200 mm
    ASSERT_EQ(modbus_write_registers(m.ctx(), 250, 2, q1On), 2);
    ASSERT_EQ(modbus_write_register(m.ctx(), 147, 0xFFEF), 1);
    {
        // The server thread works on the same slave, so the model is only touched while lock() is
        // held.
        auto lock = served.slave.lock();
        EXPECT_EQ(served.slave.model().stored32(250), -200);
        // 0xFFEF read as int16_t is -17.
        EXPECT_EQ(static_cast<int16_t>(served.slave.model().storedValue(147)), -17);
    }
    // Teach on register 144 learns the pinned distance.
    {
        auto lock = served.slave.lock();
        served.slave.model().pinProcessValue(321);
    }
    // Value 4 in register 144 is the teach whose result lands in registers 256..257, as in the
    // slave tests.
    ASSERT_EQ(modbus_write_register(m.ctx(), 144, 4), 1);
    EXPECT_EQ(m.read32(256), 321);
    // An injected exception comes through as that exception, and the next request is fine.
    tsim::FaultRule rule;
    rule.kind = tsim::FaultKind::Exception;
    rule.param = 2;
    rule.reg = 256;
    served.slave.addFault(rule);
    EXPECT_EQ(m.readError(256), EMBXILADD);
    EXPECT_EQ(m.read32(256), 321);
}
