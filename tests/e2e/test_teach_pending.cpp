// Teaching while the pages hold edits that the device has not got yet: the inductive and the
// infrared sensors teach without writing them (they go with the next transmit); the
// hot-metal detector writes the whole set first, so its teach runs on the settings shown.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "ui/radio_group.h"

#include <QLineEdit>

namespace {

// Checks how the teach buttons of three sensor families handle edits that are still pending on the
// pages. Each test connects to a simulated device with a given product code and makes one edit,
// which sets ParamsChanged. It then presses the teach buttons and reads the simulator's request
// log through Seen, where a read appears as -1 and a write as its first word. The inductive and
// infrared teaches must leave the pending edit for the next transmit. The hot-metal teach must
// write the whole set before teaching.
class TeachPending : public SimWindow {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override {
        SimWindow::TearDown();
        // The default is reset to the C locale after the window is torn down.
        QLocale::setDefault(QLocale::c());
    }

    void Connect(tsim::Family family, uint16_t code, const char* port) {
        tsim::DeviceConfig config{family};
        config.productCode = code;
        StartOn(port, config);
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, code);
        ASSERT_TRUE(Codes().empty());
        ASSERT_FALSE(Form().State().ParamsChanged);
    }
    template <class T>
    T* Find(const char* name) {
        // A missing widget is recorded as a failure and null is returned, so callers ASSERT on the
        // result.
        auto* w = Form().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // (register, value) of every write, (register, -1) of every read.
    std::vector<std::pair<int, int>> Seen() {
        std::vector<std::pair<int, int>> r;
        for (const tsim::RequestRecord& q : Sim().requestLog())
            if (q.function != 43) r.push_back({q.reg, q.function == 3 ? -1 : int(q.values.at(0))});
        return r;
    }
    int Stored(int reg) { return Sim().model().storedValue(uint16_t(reg)); }
    void Transmit() { Form().PanelClick(Form().Panel8); }
};

TEST_F(TeachPending, InductiveTeachLeavesTheEditsForTheNextTransmit) {
    Connect(tsim::Family::COIL, 0x0403, "SIM-COIL");
    QCheckBox* continuous = Find<QCheckBox>("CheckBox10");  // "Dauermessung", register 23
    ASSERT_TRUE(continuous);
    const int before = Stored(23);
    // The box is flipped from whatever the device holds, so the edit is always pending.
    continuous->setChecked(before == 0);
    ASSERT_TRUE(Form().State().ParamsChanged);
    const char* const buttons[] = {"Button9",  "Button10", "Button11", "Button12", "Button13", "Button14",
                                   "Button15", "Button16", "Button17", "Button18", "Button19"};
    int position = 1000;
    for (const char* name : buttons) {
        SCOPED_TRACE(name);
        // Each button sees a new position: 1111, 1222 and so on. The sixth button, Button14, gets
        // 1000 + 6 × 111 = 1666.
        Sim().model().pinProcessValue(position += 111);
        Sim().clearLog();
        Find<QPushButton>(name)->click();
        EXPECT_TRUE(Codes().empty());
        EXPECT_EQ(Seen(), (std::vector<std::pair<int, int>>{{11, -1}})) << "one read, nothing written";
        EXPECT_TRUE(Form().State().ParamsChanged);
        EXPECT_EQ(Stored(23), before);
    }
    // 50 % was taught from position 1666; the transmit brings it and the box to the device.
    EXPECT_EQ(Find<QLineEdit>("Edit30")->text(), "16,66");
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Stored(23), before == 0 ? 1 : 0);
    EXPECT_EQ(Stored(405), 1666);
    EXPECT_FALSE(Form().State().ParamsChanged);
}

TEST_F(TeachPending, InfraredTeachLeavesTheEditsForTheNextTransmit) {
    Connect(tsim::Family::SPOT, 0x0101, "SIM-SPOT");
    QLineEdit* q2Off = Find<QLineEdit>("Edit23");  // Q2 switch-off distance, registers 258-259
    ASSERT_TRUE(q2Off);
    const int32_t before = Sim().model().stored32(258);
    // Adding 321 gives an edit that differs from the device's value for certain.
    q2Off->setText(QString::number(before + 321));
    ASSERT_TRUE(Form().State().ParamsChanged);
    // All teach buttons but Q2 OFF's own, which would overwrite the pending edit.
    const struct {
        const char* button;
        int command;
        int reg;
    } teach[] = {{"Button40", 1, 250}, {"Button41", 2, 252}, {"Button42", 4, 256}, {"Button45", 16, 262},
                 {"Button44", 32, 264}, {"Button47", 64, 266}};
    for (const auto& t : teach) {
        SCOPED_TRACE(t.button);
        Sim().clearLog();
        Find<QPushButton>(t.button)->click();
        EXPECT_TRUE(Codes().empty());
        EXPECT_EQ(Seen(), (std::vector<std::pair<int, int>>{{144, t.command}, {t.reg, -1}}));
        EXPECT_TRUE(Form().State().ParamsChanged);
        // Each teach writes its command to 144 and reads its own register, while the pending Q2
        // OFF value stays on the page only.
        EXPECT_EQ(Sim().model().stored32(258), before);
    }
    EXPECT_EQ(q2Off->text(), QString::number(before + 321));
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Sim().model().stored32(258), before + 321);
}

TEST_F(TeachPending, HotMetalTeachWritesThePendingEditsFirst) {
    // The 16 registers the hot-metal set writes, in the order expected before any teach request.
    const std::vector<int> order = {23, 22, 503, 513, 501, 502, 511, 512, 504, 514, 531, 532, 521, 522, 523, 536};
    const struct {
        const char* button;
        int level, start, learned;  // the teach's registers
    } teach[] = {{"Button28", 504, 500, 501}, {"Button33", 514, 510, 511}};
    for (const auto& t : teach) {
        SCOPED_TRACE(t.button);
        // Each case connects again, so the second button starts from a fresh device.
        Connect(tsim::Family::PYR, 0x0501, "SIM-PYR");
        auto* antivalent = Find<QCheckBox>("CheckBox4");
        ASSERT_TRUE(antivalent);
        // The antivalent box is cleared and transmitted first, so the delay edit is the only
        // pending change.
        antivalent->setChecked(false);  // Q1's teach alone
        Transmit();
        ASSERT_FALSE(Form().State().ParamsChanged);
        Sim().model().pinProcessValue(560);
        QLineEdit* delay = Find<QLineEdit>("Edit40");  // Q1 switch-off delay, register 531
        ASSERT_TRUE(delay);
        const int wanted = Stored(531) + 7;
        delay->setText(QString::number(wanted));
        ASSERT_TRUE(Form().State().ParamsChanged);
        Sim().clearLog();
        Find<QPushButton>(t.button)->click();
        EXPECT_TRUE(Codes().empty());
        const auto seen = Seen();
        // The 16 writes of the set, then four teach requests: a write to the level register, a
        // write to the start register, a read of the learned register, and a read of 540.
        ASSERT_EQ(seen.size(), order.size() + 4);
        for (size_t k = 0; k < order.size(); ++k) {
            EXPECT_EQ(seen[k].first, order[k]) << k;
            EXPECT_NE(seen[k].second, -1) << "a write: " << order[k];
        }
        // Index 10 of the order is register 531, which must carry the edited delay.
        EXPECT_EQ(seen[10], std::make_pair(531, wanted));
        EXPECT_EQ(seen[order.size()].first, t.level);
        EXPECT_EQ(seen[order.size() + 1].first, t.start);
        EXPECT_EQ(seen[order.size() + 2], std::make_pair(t.learned, -1));
        EXPECT_EQ(seen[order.size() + 3], std::make_pair(540, -1));
        EXPECT_EQ(Stored(531), wanted);
    }
}

}  // namespace
