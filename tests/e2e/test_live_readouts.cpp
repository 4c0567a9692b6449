// What the operating displays show besides their curves: the infrared sensor's text on the
// large display, the inductive sensor's internal temperature in either unit, and the axis
// caption of its chart by output variant and language.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "device/register_io.h"
#include "device/transfer.h"
#include "display/big_screen.h"
#include "display/display_loop.h"
#include "families/family.h"
#include "ui/radio_group.h"
#include "widgets/chart.h"

#include <QLineEdit>

namespace {

class LiveReadouts : public SimWindow {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override {
        SimWindow::TearDown();
        QLocale::setDefault(QLocale::c());
    }

    void Connect(tsim::Family family, uint16_t code, const char* port) {
        tsim::DeviceConfig config{family};
        config.productCode = code;
        StartOn(port, config);
        ConnectAgain(code);
    }
    void ConnectAgain(uint16_t code) {
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, code);
        ASSERT_TRUE(Codes().empty());
    }
    // One display tick of the connected family on the open port, as the live loop runs it.
    void Tick() {
        TConnection& c = *Form().Connection;
        c.RSOpen();
        c.AddressRefresh();
        TRegisterIO io(*Form().COMPort1);
        Form().Transfer->CurrentFamily()->Timer(io);
        c.RSClose();
    }
    std::string Text(const char* edit) {
        auto* e = Form().findChild<QLineEdit*>(QString::fromLatin1(edit));
        return e ? e->text().toStdString() : "<missing>";
    }
    std::string BigText() { return Form().DisplayLoop->DlgBigScreen()->Label1->text().toStdString(); }
};

TEST_F(LiveReadouts, InfraredLargeDisplayShowsTheDistanceText) {
    Connect(tsim::Family::SPOT, 0x0101, "SIM-SPOT");
    Form().CheckBox11->setChecked(true);  // "Großanzeige"
    const struct {
        const char* name;
        int status;
        double distance;
        const char* fault;  // a read that goes unanswered
        const char* shown;
    } cases[] = {
        {"distance", 0x0000, 1500, nullptr, "1500 mm"},
        {"negative", 0x0001, -200, nullptr, "-200 mm"},
        {"no object", 0x0008, 1500, nullptr, "> 40000 mm"},
        {"distance again", 0x0000, 2750, nullptr, "2750 mm"},
        {"distance not read", 0x0000, 3000, "no-reply@r10", "N.A."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sim().model().overrideStatusWord(c.status);
        Sim().model().pinProcessValue(c.distance);
        if (c.fault) AddFault(c.fault);
        Tick();
        Codes();
        EXPECT_EQ(Text("Edit3"), c.shown);
        EXPECT_EQ(BigText(), Text("Edit3")) << "the large display shows the page's text";
    }

    // Without the option the large display is left alone.
    Form().CheckBox11->setChecked(false);
    const std::string before = BigText();
    Sim().model().overrideStatusWord(0x0008);
    Tick();
    EXPECT_EQ(Text("Edit3"), "> 40000 mm");
    EXPECT_EQ(BigText(), before);
}

TEST_F(LiveReadouts, InductiveInternalTemperatureInEitherUnit) {
    const struct {
        int celsius;
        bool fahrenheit;
        const char* shown;
    } cases[] = {
        {20, false, "20 °C"},  {1000, false, "1.000 °C"}, {-10, false, "-10 °C"}, {20, true, "68 °F"},
        {-10, true, "14 °F"},  {149, true, "300 °F"},     {150, true, "300 °F"},  {151, true, "302 °F"},
        {1000, true, "1.830 °F"},
    };
    Connect(tsim::Family::COIL, 0x0403, "SIM-COIL");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        if (Form().State().UseFahrenheit != c.fahrenheit) {
            // The unit of the settings page; changing it lets the device go.
            Form().CheckBox3->setChecked(c.fahrenheit);
            ASSERT_EQ(Form().State().UseFahrenheit, c.fahrenheit);
            ConnectAgain(0x0403);
        }
        Sim().model().pinInternalTemperature(c.celsius);
        Tick();
        EXPECT_TRUE(Codes().empty());
        EXPECT_EQ(Text("Edit38"), c.shown);
    }
}

// The output label and the chart's vertical caption name the device's output; a low byte
// outside the known variants leaves both as they were.
TEST_F(LiveReadouts, InductiveChartCaptionFollowsTheOutputVariant) {
    const struct {
        uint16_t code;
        int language;  // 1 German, 2 English
        const char* caption;
    } cases[] = {
        {0x0401, 1, "Ausgang (V)"}, {0x0402, 1, "Ausgang (mA)"}, {0x0403, 1, "Ausgang (mA)"},
        {0x0401, 2, "Output (V)"},  {0x0403, 2, "Output (mA)"},
    };
    auto chart = [this] { return Form().findChild<TChart*>(QStringLiteral("Chart2")); };
    auto label = [this] { return Form().findChild<QLabel*>(QStringLiteral("Label46")); };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::asprintf("code %04X, language %d", c.code, c.language).toStdString());
        tsim::DeviceConfig config{tsim::Family::COIL};
        config.productCode = c.code;
        StartOn("SIM-COIL", config);
        Form().RadioGroup1->SetItemIndex(c.language - 1);  // "Sprache"
        ConnectAgain(c.code);
        ASSERT_EQ(Form().State().CurrentLanguage, c.language);
        ASSERT_TRUE(chart() && label());
        EXPECT_EQ(chart()->YCaption().toStdString(), c.caption);
        EXPECT_EQ(label()->text().toStdString(), c.caption);
    }

    // A voltage device, then one of an unknown variant on the same window.
    tsim::DeviceConfig voltage{tsim::Family::COIL};
    voltage.productCode = 0x0401;
    StartOn("SIM-COIL", voltage);
    Form().RadioGroup1->SetItemIndex(0);
    ConnectAgain(0x0401);
    tsim::DeviceConfig other{tsim::Family::COIL};
    other.productCode = 0x0405;
    ASSERT_TRUE(ResetSimulatorPort("SIM-COIL", other));
    ConnectAgain(0x0405);
    EXPECT_EQ(chart()->YCaption().toStdString(), "Ausgang (V)");
    EXPECT_EQ(label()->text().toStdString(), "Ausgang (V)");
}

}  // namespace
