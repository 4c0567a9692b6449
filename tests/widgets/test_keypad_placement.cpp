// The open on-screen keypad, pushed partly off the screen or minimised, comes back whole the
// next time an edit field asks for it; one that is on the screen stays where it is.

#include "app/main_window.h"
#include "device/connection.h"
#include "store/settings.h"
#include "support/temp_home.h"
#include "widgets/dlg_keyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScreen>
#include <gtest/gtest.h>

#include <memory>

namespace {

class KeypadPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsWriteString("COMPort1_Port", "/nonexistent/tty");
        form = std::make_unique<TMainForm>();
        form->show();
        QApplication::processEvents();
        form->CheckBox14->setChecked(true);  // "Aktiviere Bildschirmtastatur"
    }
    void TearDown() override {
        form->close();
        form.reset();
    }
    TDlgKeyboard* Request() {
        form->AcShowKeyboardExecute(form->Connection->Edit20);
        QApplication::processEvents();
        return form->DlgKeyboard();
    }
    static QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    TempHome home;
    std::unique_ptr<TMainForm> form;
};

TEST_F(KeypadPlacement, ARequestBringsTheOpenKeypadBackOntoTheScreen) {
    TDlgKeyboard* kb = Request();
    ASSERT_NE(kb, nullptr);
    const QRect area = Area();
    const QSize size = kb->frameGeometry().size();
    ASSERT_LT(size.width(), area.width());
    ASSERT_LT(size.height(), area.height());
    const struct {
        const char* name;
        QPoint moved;     // where the window's frame is put
        QPoint expected;  // where a request puts it
    } cases[] = {
        {"inside", area.topLeft() + QPoint(30, 40), area.topLeft() + QPoint(30, 40)},
        {"past the right edge", QPoint(area.right() - 100, area.top() + 50),
         QPoint(area.right() + 1 - size.width(), area.top() + 50)},
        {"past the bottom edge", QPoint(area.left() + 20, area.bottom() - 30),
         QPoint(area.left() + 20, area.bottom() + 1 - size.height())},
        {"past both", QPoint(area.right() - 10, area.bottom() - 10),
         QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height())},
        {"above and left", QPoint(area.left() - 200, area.top() - 70), area.topLeft()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kb->move(c.moved);
        QApplication::processEvents();
        ASSERT_EQ(area.contains(kb->frameGeometry()), c.moved == c.expected) << "placed as the case says";
        ASSERT_EQ(Request(), kb) << "the one window";
        EXPECT_EQ(kb->frameGeometry().topLeft(), c.expected);
        EXPECT_EQ(kb->frameGeometry().size(), size);
        EXPECT_TRUE(area.contains(kb->frameGeometry()));
    }

    // Minimised, it comes back as a normal window.
    kb->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(kb->windowState() & Qt::WindowMinimized);
    ASSERT_EQ(Request(), kb);
    EXPECT_FALSE(kb->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(kb->isVisible());
}

}  // namespace
