// The choice group as a real radio group: mouse, arrow keys and the accessibility actions
// all move the one checked item and run the handler once; code can still clear it.

#include "ui/radio_group.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts checked buttons; every test expects 0 or 1, the radio-group rule.
int CheckedCount(const TRadioGroup& g) {
    int n = 0;
    for (int i = 0; i < g.Count(); ++i) n += g.Button(i)->isChecked() ? 1 : 0;
    return n;
}

// Press and release at the button's centre go straight to it through sendEvent, so the click is
// handled before this returns.
void Click(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Both key events go to the given button, which the caller has focused first.
void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// The ASSERTs end only this helper, but they still mark the test failed when the button has no
// action interface or lacks the named action.
void Accessible(QWidget* w, const QString& action) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_TRUE(a && a->actionInterface());
    ASSERT_TRUE(a->actionInterface()->actionNames().contains(action)) << action.toStdString();
    a->actionInterface()->doAction(action);
}

// Every way must end on item 1. The mouse clicks button 1, arrow down moves from item 0, arrow up
// from item 2, and the accessibility toggle acts on button 1.
TEST(RadioGroup, EveryWayOfChoosingMovesTheOneCheckedItemAndRunsTheHandlerOnce) {
    const struct {
        const char* way;
        int from;
        std::function<void(TRadioGroup&)> act;
    } ways[] = {
        {"mouse", 0, [](TRadioGroup& g) { Click(g.Button(1)); }},
        {"arrow down", 0, [](TRadioGroup& g) { Key(g.Button(0), Qt::Key_Down); }},
        {"arrow up", 2, [](TRadioGroup& g) { Key(g.Button(2), Qt::Key_Up); }},
        {"accessibility toggle", 0,
         [](TRadioGroup& g) { Accessible(g.Button(1), QAccessibleActionInterface::toggleAction()); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        TRadioGroup g("RadioGroup1", "Sprache", {"Deutsch", "English", "Third"});
        g.show();
        // Arrow keys move the selection only from the focused button, so the window is made active
        // and focus is checked before acting.
        QApplication::setActiveWindow(&g);
        g.SetItemIndex(w.from);
        g.Button(w.from)->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), g.Button(w.from));
        int runs = 0, indexSeen = -1;
        // The handler is connected after the starting index is set, so that setup change is not
        // counted. It reads ItemIndex while running, which shows the index is already updated when
        // clicked is emitted.
        QObject::connect(&g, &TRadioGroup::clicked, [&] {
            ++runs;
            indexSeen = g.ItemIndex();
        });
        w.act(g);
        QApplication::processEvents();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(indexSeen, 1);
        EXPECT_EQ(g.ItemIndex(), 1);
        EXPECT_EQ(CheckedCount(g), 1);
        EXPECT_TRUE(g.Button(1)->isChecked());
    }
}

TEST(RadioGroup, ChoosingTheCheckedItemAgainRunsNothingAndKeepsIt) {
    TRadioGroup g("RadioGroup2", QString(), {"a", "b"});
    g.show();
    g.SetItemIndex(1);
    int runs = 0;
    QObject::connect(&g, &TRadioGroup::clicked, [&] { ++runs; });
    Click(g.Button(1));
    Accessible(g.Button(1), QAccessibleActionInterface::toggleAction());  // would uncheck a check box
    // Setting the current index from code is no change either, so it emits nothing.
    g.SetItemIndex(1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(g.ItemIndex(), 1);
    EXPECT_TRUE(g.Button(1)->isChecked());
}

TEST(RadioGroup, CodeSetsClampsAndClearsTheSelectionWithOneHandlerRunPerChange) {
    TRadioGroup g("RadioGroup3", QString(), {"a", "b", "c"});
    g.show();
    std::vector<int> seen;
    QObject::connect(&g, &TRadioGroup::clicked, [&] { seen.push_back(g.ItemIndex()); });
    g.SetItemIndex(7);   // beyond the last: the last
    g.SetItemIndex(2);   // no change
    g.SetItemIndex(-5);  // negative: cleared
    g.SetItemIndex(-1);  // still cleared
    // 7 clamps to 2 and runs the handler; 2 again does nothing; -5 clears to -1 and runs it; -1
    // again does nothing.
    EXPECT_EQ(seen, (std::vector<int>{2, -1}));
    EXPECT_EQ(CheckedCount(g), 0);
    // Cleared, the group still acts as a radio group.
    Click(g.Button(0));
    // After the clear, clicking 0 and then 1 each run the handler once and leave one button
    // checked.
    Click(g.Button(1));
    EXPECT_EQ(seen, (std::vector<int>{2, -1, 0, 1}));
    EXPECT_EQ(CheckedCount(g), 1);
    // New items keep the index where it still exists.
    g.SetItems({"x", "y"});
    // Index 1 still exists in the two-item list, so it is kept and its new button is checked.
    EXPECT_EQ(g.ItemIndex(), 1);
    EXPECT_EQ(CheckedCount(g), 1);
}

}  // namespace
