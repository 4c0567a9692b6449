// The on-screen keypad on the real main window: opening on a click into the named edit
// fields, mirroring, closing, its stored position, and the interface button.

#include "app/main_window.h"
#include "store/settings.h"
#include "device/connection.h"
#include "link/comport.h"
#include "ui/dialogs/dialog_comport.h"
#include "support/modal.h"
#include "support/temp_home.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "widgets/dlg_keyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A click as the window system delivers it, through the application's event filters.
void Click(QWidget* w, QPointF at = QPointF(3, 3)) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

void FlushDeletes() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class Keypad : public ::testing::Test {
protected:
    void SetUp() override { SettingsWriteString("COMPort1_Port", "/nonexistent/tty"); }
    void TearDown() override { Stop(); }
    TMainForm& Start() {
        form = std::make_unique<TMainForm>();
        form->show();
        QApplication::processEvents();
        return *form;
    }
    void Stop() {
        if (!form) return;
        form->close();
        form.reset();
    }
    QLineEdit* Edit20() { return form->Connection->Edit20; }
    TDlgKeyboard* OpenOnEdit20() {
        form->CheckBox14->setChecked(true);
        Click(Edit20());
        return form->DlgKeyboard();
    }
    TempHome home;
    std::unique_ptr<TMainForm> form;
};

TEST_F(Keypad, OptionOffOpensNothing) {
    TMainForm& f = Start();
    EXPECT_FALSE(f.CheckBox14->isChecked());
    Click(Edit20());
    EXPECT_EQ(f.DlgKeyboard(), nullptr);
    f.AcShowKeyboardExecute(Edit20());
    EXPECT_EQ(f.DlgKeyboard(), nullptr);
    f.CheckBox14->setChecked(true);
    EXPECT_TRUE(f.State().VirtualKeyboard);
}

TEST_F(Keypad, TypingIntoEdit20IsMirroredAtOnce) {
    TMainForm& f = Start();
    Edit20()->setText("17");
    TDlgKeyboard* kb = OpenOnEdit20();
    ASSERT_NE(kb, nullptr);
    EXPECT_TRUE(kb->isVisible());
    EXPECT_EQ(kb->objectName(), "DlgKeyboard");
    EXPECT_TRUE(kb->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(kb->windowTitle(), "Tastatur");
    EXPECT_EQ(kb->Target(), Edit20());
    EXPECT_EQ(kb->TouchEdit->text(), "17");
    EXPECT_EQ(kb->TouchEdit->cursorPosition(), Edit20()->cursorPosition());

    // The caret where it was in the edit field; a key goes in there.
    Edit20()->setCursorPosition(1);
    f.AcShowKeyboardExecute(Edit20());
    EXPECT_EQ(f.DlgKeyboard(), kb);  // still the one window
    EXPECT_EQ(kb->TouchEdit->cursorPosition(), 1);
    kb->TouchKeyboard->Key("5")->click();
    EXPECT_EQ(Edit20()->text(), "157");
    EXPECT_EQ(Edit20()->cursorPosition(), 2);
    kb->TouchKeyboard->Key("Back")->click();
    EXPECT_EQ(Edit20()->text(), "17");
    kb->TouchKeyboard->Key("Right")->click();
    kb->TouchKeyboard->Key("0")->click();
    EXPECT_EQ(Edit20()->text(), "170");
    kb->TouchKeyboard->Key("Clear")->click();
    EXPECT_EQ(Edit20()->text(), "");
    for (const char* key : {"-", "4"}) kb->TouchKeyboard->Key(key)->click();
    EXPECT_EQ(Edit20()->text(), "-4");

    // Another field moves the target.
    QLineEdit* edit21 = f.Connection->Edit21;
    edit21->setText("9");
    Click(edit21);
    EXPECT_EQ(kb->Target(), edit21);
    kb->TouchKeyboard->Key("1")->click();
    EXPECT_EQ(edit21->text().size(), 2);
    EXPECT_EQ(Edit20()->text(), "-4");

    // In English the window says so.
    f.RadioGroup1->SetItemIndex(1);
    Click(Edit20());
    ASSERT_NE(f.DlgKeyboard(), nullptr);
    EXPECT_EQ(f.DlgKeyboard()->windowTitle(), "Keyboard");
}

TEST_F(Keypad, SwitchingTheOptionOffOrLeavingThePageClosesIt) {
    TMainForm& f = Start();
    QPointer<TDlgKeyboard> kb = OpenOnEdit20();
    ASSERT_TRUE(kb);
    f.CheckBox14->setChecked(false);
    EXPECT_EQ(f.DlgKeyboard(), nullptr);
    FlushDeletes();
    EXPECT_TRUE(kb.isNull());
    Edit20()->setText("5");
    Click(Edit20());
    EXPECT_EQ(f.DlgKeyboard(), nullptr);

    kb = OpenOnEdit20();
    ASSERT_TRUE(kb);
    f.PanelClick(f.Panel3);  // any page change through the navigation
    EXPECT_EQ(f.DlgKeyboard(), nullptr);
    FlushDeletes();
    EXPECT_TRUE(kb.isNull());

    // Closed with its own close button: the next click makes a new one.
    kb = OpenOnEdit20();
    ASSERT_TRUE(kb);
    kb->close();
    EXPECT_EQ(f.DlgKeyboard(), nullptr);
    Click(Edit20());
    EXPECT_NE(f.DlgKeyboard(), nullptr);
    EXPECT_NE(f.DlgKeyboard(), kb.data());
}

TEST_F(Keypad, OpensForNamedEditsCreatedLaterOnly) {
    TMainForm& f = Start();
    f.CheckBox14->setChecked(true);
    // A family page builds its edits after start-up.
    auto* later = new QLineEdit("12", f.Pages[13]);
    later->setObjectName("Edit42");
    auto* other = new QLineEdit("3", f.Pages[13]);
    other->setObjectName("Edit99");
    Click(other);
    EXPECT_EQ(f.DlgKeyboard(), nullptr);
    Click(later);
    ASSERT_NE(f.DlgKeyboard(), nullptr);
    EXPECT_EQ(f.DlgKeyboard()->Target(), later);

    // The labelled edit opens the keypad without a target.
    auto* labeled = new QLineEdit("8", f.Pages[13]);
    labeled->setObjectName("LabeledEdit2");
    Click(labeled);
    EXPECT_EQ(f.DlgKeyboard()->Target(), nullptr);
    f.DlgKeyboard()->TouchKeyboard->Key("1")->click();
    EXPECT_EQ(labeled->text(), "8");

    // The edit field vanishes while the keypad writes into it (a page rebuilt).
    Click(later);
    delete later;
    f.DlgKeyboard()->TouchKeyboard->Key("7")->click();
    EXPECT_EQ(f.DlgKeyboard()->Target(), nullptr);

    // An edit of the same name in another window is not the main window's.
    QWidget elsewhere;
    auto* foreign = new QLineEdit(&elsewhere);
    foreign->setObjectName("Edit1");
    f.DlgKeyboard()->close();
    Click(foreign);
    EXPECT_EQ(f.DlgKeyboard(), nullptr);
}

TEST_F(Keypad, KeysWaitWhileAnOperationHoldsThePort) {
    TMainForm& f = Start();
    Edit20()->setText("3");
    TDlgKeyboard* kb = OpenOnEdit20();
    ASSERT_NE(kb, nullptr);
    f.State().PortBusy = true;
    Click(kb->TouchKeyboard->Key("4"));
    EXPECT_EQ(Edit20()->text(), "3");
    f.State().PortBusy = false;
    Click(kb->TouchKeyboard->Key("4"));
    EXPECT_EQ(Edit20()->text().size(), 2);
}

TEST_F(Keypad, PositionSurvivesARestartAndComesBackOnScreen) {
    Start();
    TDlgKeyboard* kb = OpenOnEdit20();
    ASSERT_NE(kb, nullptr);
    // Nothing stored yet: the window comes up at its own size, not the default of a main window.
    EXPECT_EQ(kb->size(), QSize(TDlgKeyboard::LaidOutWidth, TDlgKeyboard::LaidOutHeight));
    kb->move(40, 60);
    Stop();
    EXPECT_EQ(SettingsReadInteger("DlgKeyboardLeft", -1), 40);
    EXPECT_EQ(SettingsReadInteger("DlgKeyboardTop", -1), 60);

    Start();
    kb = OpenOnEdit20();
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(kb->pos(), QPoint(40, 60));
    EXPECT_EQ(kb->size(), QSize(TDlgKeyboard::LaidOutWidth, TDlgKeyboard::LaidOutHeight));
    Stop();

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int left, top;
    } outside[] = {{area.right() + 500, area.bottom() + 400}, {-900, -300}, {area.right() - 100, -50}};
    for (const auto& o : outside) {
        SettingsWriteInteger("DlgKeyboardLeft", o.left);
        SettingsWriteInteger("DlgKeyboardTop", o.top);
        Start();
        kb = OpenOnEdit20();
        ASSERT_NE(kb, nullptr);
        EXPECT_TRUE(area.contains(kb->frameGeometry())) << o.left << "," << o.top;
        Stop();
    }
}

TEST_F(Keypad, InterfaceButtonHidesTheKeypadAndOpensTheDialog) {
    TMainForm& f = Start();
    ASSERT_NE(OpenOnEdit20(), nullptr);
    QList<int> codes;
    QObject::connect(&f, &TMainForm::errorReported, [&codes](int code, const QString&) { codes << code; });
    int shown = 0;
    bool keypadGone = false;
    f.COMPort1->PortDialog = [&](TCOMPort&) {
        ++shown;
        keypadGone = f.DlgKeyboard() == nullptr;
        return false;
    };
    f.Button1->click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(keypadGone);
    // Whatever the dialog says, the port is checked once more and a failure reported.
    EXPECT_EQ(codes, QList<int>({31}));
    EXPECT_FALSE(f.State().PortBusy);

    // The window's own dialog: cancelled, nothing stored.
    InstallPortDialogs(*f.COMPort1);
    auto seen = OnModal<TDialogCOMPort>([](TDialogCOMPort& d) {
        EXPECT_EQ(d.ComboBox1->currentText(), "/nonexistent/tty");
        EXPECT_FALSE(d.RadioGroup1->isEnabled());  // the window lets the user choose the port only
        d.Button2->click();
    });
    f.Button1->click();
    EXPECT_TRUE(*seen);
    EXPECT_EQ(SettingsReadString("COMPort1_Port", ""), "/nonexistent/tty");
}

}  // namespace
