// "abc" in "Aktuelle Adresse": every device operation of every family either checks the
// address, reports error 33 once and sends nothing, or (the operations that use the stored
// address) talks to that address. Nothing ever goes to address 0, which every device obeys.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "device/transfer.h"
#include "families/coil/coil_display.h"
#include "families/coil/coil_pages.h"
#include "families/opt/opt_display.h"
#include "families/opt/opt_pages.h"
#include "families/pyr/pyr_display.h"
#include "families/pyr/pyr_pages.h"
#include "families/spot/spot_display.h"
#include "families/spot/spot_pages.h"

#include <algorithm>

#include <QLineEdit>

#include <functional>

namespace {

// One user-level operation, driven through the window's controls or handlers, against the
// simulator named by port.
struct TOperation {
    const char* name;
    const char* port;
    std::function<void(TMainForm&)> run;
};

// googletest calls this to print the parameter in failure messages.
void PrintTo(const TOperation& o, std::ostream* os) { *os << o.port << ' ' << o.name; }

const TOperation kOperations[] = {
    {"Connect", "SIM-OPT", [](TMainForm& f) { f.Connection->Button29->click(); }},
    {"Search", "SIM-OPT", [](TMainForm& f) { f.Connection->Button32->click(); }},
    {"SetAddress", "SIM-OPT", [](TMainForm& f) {
         // Edit21 holds a plain number, so "abc" in Edit20 is the only invalid input.
         f.Connection->Edit21->setText("5");
         f.Connection->Button30->click();
     }},
    {"BootLoader", "SIM-OPT", [](TMainForm& f) { f.Button2->click(); }},
    {"Receive", "SIM-OPT", [](TMainForm& f) { f.Transfer->AcReceiveParameterExecute(); }},
    {"Transmit", "SIM-OPT", [](TMainForm& f) { f.Transfer->AcTransmitParameterExecute(); }},
    {"Restart", "SIM-OPT", [](TMainForm& f) { f.Transfer->AcOPTResetExecute(); }},
    {"FactoryDefault", "SIM-OPT", [](TMainForm& f) { f.Transfer->AcOPTFactoryDefaultExecute(); }},
    {"LiveStartStop", "SIM-OPT", [](TMainForm& f) {
         f.OPTFamily->Display->Button5->click();
         f.OPTFamily->Display->Button6->click();
     }},
    {"Receive", "SIM-COIL", [](TMainForm& f) { f.Transfer->AcReceiveParameterExecute(); }},
    {"Transmit", "SIM-COIL", [](TMainForm& f) { f.Transfer->AcTransmitParameterExecute(); }},
    {"TeachPoint", "SIM-COIL", [](TMainForm& f) { f.COILFamily->TeachPoint(0); }},
    {"RangeLimitation", "SIM-COIL", [](TMainForm& f) { f.COILFamily->RangeLimitation(1); }},
    {"FactoryDefault", "SIM-COIL", [](TMainForm& f) { f.COILFamily->Button22Click(); }},
    {"LiveStartStop", "SIM-COIL", [](TMainForm& f) {
         f.COILFamily->Display->Button23->click();
         f.COILFamily->Display->Button24->click();
     }},
    {"Receive", "SIM-PYR", [](TMainForm& f) { f.Transfer->AcReceiveParameterExecute(); }},
    {"Transmit", "SIM-PYR", [](TMainForm& f) { f.Transfer->AcTransmitParameterExecute(); }},
    {"Teach", "SIM-PYR", [](TMainForm& f) { f.PYRFamily->Button28Click(); }},
    {"FunctionCheck", "SIM-PYR", [](TMainForm& f) { f.PYRFamily->Display->Button35Click(); }},
    {"FactoryDefault", "SIM-PYR", [](TMainForm& f) { f.PYRFamily->Button34Click(); }},
    {"LiveStartStop", "SIM-PYR", [](TMainForm& f) {
         f.PYRFamily->Display->Button26Click();
         f.PYRFamily->Display->Button27Click();
     }},
    {"Receive", "SIM-SPOT", [](TMainForm& f) { f.Transfer->AcReceiveParameterExecute(); }},
    {"Transmit", "SIM-SPOT", [](TMainForm& f) { f.Transfer->AcTransmitParameterExecute(); }},
    {"Teach", "SIM-SPOT", [](TMainForm& f) { f.SPOTFamily->Button8->click(); }},
    {"FactoryDefault", "SIM-SPOT", [](TMainForm& f) { f.SPOTFamily->Button7->click(); }},
    {"LiveStartStop", "SIM-SPOT", [](TMainForm& f) {
         f.SPOTFamily->Display->Button31->click();
         f.SPOTFamily->Display->Button39->click();
     }},
};

class AddressGuard : public SimWindow, public ::testing::WithParamInterface<TOperation> {};

TEST_P(AddressGuard, NothingGoesToAddressZeroAndNothingAfterAFailedCheck) {
    const TOperation& op = GetParam();
    tsim::DeviceConfig cfg;
    cfg.address = 1;
    StartOn(op.port, cfg);
    // Confirmations are answered yes, so operations that ask first go on to their address check.
    Prompts().answer = true;
    // Connected at address 1 (stored), so the family's pages are there.
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    // A nonzero product code shows the connection at address 1 succeeded.
    ASSERT_NE(Form().State().ProductCode, 0);
    // The codes and requests of the connect itself are discarded, so only what op causes is
    // judged.
    Codes();
    Sim().clearLog();

    // The stored address stays 1; only the field now holds text that is not a number.
    Form().Connection->Edit20->setText("abc");
    op.run(Form());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QApplication::processEvents();
    // Ending any measurement the operation left running keeps a live loop from holding the port
    // when PortBusy is checked.
    Form().FinishMeasurement();

    const std::vector<int> codes = Codes();
    const int reports33 = int(std::count(codes.begin(), codes.end(), 33));
    EXPECT_LE(reports33, 1) << "error 33 reported more than once";
    const auto log = Sim().requestLog();
    for (const auto& r : log) EXPECT_NE(r.address, 0) << tsim::DescribeRequest(r);
    // A report of error 33 means the check failed, so no request at all may follow. Without one,
    // the operation used the stored address, and only address 0 is ruled out.
    if (reports33) {
        EXPECT_TRUE(log.empty()) << "sent after the address failed its check: " << tsim::DescribeRequest(log.front());
    }
    EXPECT_FALSE(Form().State().PortBusy);
}

// Each test name is the port without its first four characters followed by the operation, so
// "SIM-OPT" with "Connect" gives "OPTConnect". The pairs in kOperations are distinct, as
// googletest requires.
INSTANTIATE_TEST_SUITE_P(Operations, AddressGuard, ::testing::ValuesIn(kOperations), [](const auto& info) {
    return std::string(info.param.port).substr(4) + info.param.name;
});

}  // namespace
