// The window's language table: its shape, every name resolving to one control of the window,
// and the texts a switch writes without touching anything else.

#include "app/language.h"
#include "app/main_window.h"
#include "ui/prompts.h"
#include "store/settings.h"
#include "support/temp_home.h"
#include "ui/panel.h"
#include "ui/radio_group.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

class LanguageWindow : public ::testing::Test {
protected:
    TempHome home;
    std::unique_ptr<TMainForm> form;

    void SetUp() override {
        SettingsWriteString("COMPort1_Port", "/nonexistent/tty");
        form = std::make_unique<TMainForm>();
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        form->close();
        form.reset();
    }
};

TEST(LanguageTable, ShapeOfTheTable) {
    const std::vector<TLanguageText>& t = MainWindowTexts();
    // 208 texts of the laid-out window and the two of the report actions: each item of a
    // radio group counts once, as does each control of a row.
    int texts = 0;
    QSet<QString> seen;
    for (const TLanguageText& e : t) {
        const int n = e.mark == TTextMark::Items ? int(e.german.count('\n')) + 1 : 1;
        texts += n;
        EXPECT_EQ(e.english.count('\n'), e.german.count('\n')) << e.objectName.toStdString();
        EXPECT_FALSE(e.objectName.isEmpty());
        EXPECT_FALSE(e.objectName.contains(' ')) << e.objectName.toStdString();
        const QString key = e.objectName + '/' + QString::number(int(e.mark));
        EXPECT_FALSE(seen.contains(key)) << "twice: " << key.toStdString();
        seen.insert(key);
    }
    EXPECT_EQ(texts, 210);

    auto find = [&](const char* name, TTextMark mark) {
        for (const TLanguageText& e : t)
            if (e.objectName == QLatin1String(name) && e.mark == mark) return e;
        ADD_FAILURE() << "no entry " << name;
        return TLanguageText();
    };
    // Texts exactly as laid down, blanks and quotes included.
    EXPECT_EQ(find("Label98", TTextMark::Caption).german, "Hz");
    EXPECT_EQ(find("Label98", TTextMark::Caption).english, "Measurement Rate:");
    EXPECT_EQ(find("Label12", TTextMark::Caption).english, "Switching.hysteresis");
    EXPECT_EQ(find("Label14", TTextMark::Caption).english, "Distance for 4 mA in mm ");
    EXPECT_EQ(find("Label71", TTextMark::Caption).german,
              QString::fromUtf8("* Aktivierungszeit für Trigger muss auf  0 stehen"));
    EXPECT_EQ(find("Label49", TTextMark::Caption).english,
              "Operating mode \"External-Trigger\": Activation time > 0 ");
    EXPECT_EQ(find("Label10", TTextMark::Caption).german, "Aktiver Bereich      von");
    EXPECT_EQ(find("Button32", TTextMark::Hint).german, "Suchen ab \"Aktuelle-Adresse\"/ESC=Abbruch");
    EXPECT_EQ(find("RadioGroup8", TTextMark::Items).english,
              "last state\nN.O. active / N.C. inactive / Analog output 3 mA\n"
              "N.O. inactive / N.C. active / Analog output 21 mA");
    EXPECT_EQ(find("Chart2", TTextMark::XCaption).german, "Messung");
    EXPECT_EQ(find("Chart3", TTextMark::YCaption).english, "Distance in m");
    EXPECT_EQ(find("VUMeter1", TTextMark::UnitCaption).english, "Threshold temperature");
    EXPECT_EQ(find("SaveDialog1", TTextMark::Filter).english, "All files(*.*)|*.*|Parameter files(*.par)|*.par");
    EXPECT_EQ(find("AcClose", TTextMark::Hint).english, "Close");
    EXPECT_EQ(find("AcClose", TTextMark::Caption).english, "&Close");
}

// Controls that the pages still being built will carry (the COIL, PYR and SPOT pages and the
// operating displays). Take a name out here when its page lands; at the end the list is empty
// and every name of the table must resolve.
const char* const kPendingPages[] = {
    // Named only by the language table; no page description places it.
    "Label62",
};

// Only the pages present: every name resolves to exactly one control of a fitting kind,
// except the controls of pages not built yet. A control renamed on a built page fails here.
TEST_F(LanguageWindow, EveryNameResolvesToOneControl_OnlyPagesPresent) {
    QSet<QString> pending;
    for (const char* n : kPendingPages) pending.insert(QString::fromLatin1(n));
    const QStringList unresolved = ApplyLanguage(form.get(), 1);
    QStringList stillPending, unexpected;
    for (const QString& n : unresolved) (pending.contains(n) ? stillPending : unexpected) << n;
    EXPECT_TRUE(unexpected.isEmpty()) << "names without exactly one control: " << unexpected.join(' ').toStdString();
    std::cout << "[ pending  ] " << stillPending.size() << " names wait for their pages: "
              << stillPending.join(' ').toStdString() << std::endl;
    // A pending name that now resolves can leave the list.
    QStringList resolvedNow;
    for (const QString& n : pending)
        if (!unresolved.contains(n)) resolvedNow << n;
    if (!resolvedNow.isEmpty())
        std::cout << "[ pending  ] resolved now, take out of the list: " << resolvedNow.join(' ').toStdString()
                  << std::endl;
}

// Every name of the table, once all pages exist. Disabled until the last family page lands;
// run it with --gtest_also_run_disabled_tests to list what is missing.
TEST_F(LanguageWindow, DISABLED_EveryNameResolvesToOneControl) {
    const QStringList unresolved = ApplyLanguage(form.get(), 1);
    EXPECT_TRUE(unresolved.isEmpty()) << unresolved.size() << " unresolved: " << unresolved.join(' ').toStdString();
}

TEST_F(LanguageWindow, TargetsAreTheWindowsOwnNotThoseOfItsDialogs) {
    // A dialog the window owns may use the same control names (the information window has a
    // Label6 too); the table never writes into it.
    auto* dlg = new QDialog(form.get());
    auto* label = new QLabel("Email", dlg);
    label->setObjectName("Label13");
    const QList<QObject*> targets = LanguageTargets(form.get(), "Label13");
    ASSERT_EQ(targets.size(), 1);
    EXPECT_NE(targets.first(), label);
    ApplyLanguage(form.get(), 2);
    EXPECT_EQ(label->text(), "Email");
    // Actions and menus belong to the window.
    EXPECT_EQ(LanguageTargets(form.get(), "AcClose").size(), 1);
    EXPECT_EQ(LanguageTargets(form.get(), "Datei1").size(), 1);
    delete dlg;
}

TEST_F(LanguageWindow, SetLanguageWritesEveryTextAndNothingElse) {
    TRadioGroup* rg3 = form->findChild<TRadioGroup*>("RadioGroup3");
    ASSERT_NE(rg3, nullptr);
    rg3->SetItemIndex(0);
    rg3->Button(1)->setEnabled(false);
    const int page = form->PageControl->currentIndex();

    for (int language : {2, 1, 2}) {
        form->SetLanguage(language);
        int checked = 0;
        for (const TLanguageText& t : MainWindowTexts()) {
            const QList<QObject*> targets = LanguageTargets(form.get(), t.objectName);
            if (targets.size() != 1) continue;  // pages not built yet
            if (t.objectName == "Label98") continue;  // the SPOT page's measured rate
            EXPECT_EQ(ShownText(targets.first(), t.mark), language == 1 ? t.german : t.english)
                << t.objectName.toStdString() << " in language " << language;
            ++checked;
        }
        EXPECT_GE(checked, 90);  // the shell and the laser sensor's pages at least
    }
    // Samples spelled out here rather than taken from the table: menus, actions, hints, items,
    // captions of the settings page and of the laser sensor's pages, the file filter.
    auto caption = [&](const char* name) { return ShownText(LanguageTargets(form.get(), name).value(0), TTextMark::Caption); };
    auto hint = [&](const char* name) { return ShownText(LanguageTargets(form.get(), name).value(0), TTextMark::Hint); };
    EXPECT_EQ(form->findChild<QMenu*>("Datei1")->title(), "&File");
    EXPECT_EQ(form->findChild<QMenu*>("Einstellungen1")->title(), "&Settings");
    EXPECT_EQ(form->Action("AcSaveParameter")->text(), "Save Parameters...");
    EXPECT_EQ(form->Action("AcInfo")->text(), "About...");
    EXPECT_EQ(form->Action("AcOPTFactoryDefault")->toolTip(), "Sets all parameters to factory default");
    EXPECT_EQ(form->Button1->toolTip(), "Interface settings (19200 baud,8,E,1)");
    EXPECT_EQ(form->RadioGroup1->title(), "Language");
    EXPECT_EQ(form->RadioGroup1->Items(), (QStringList{"Deutsch", "English"}));  // not in the table
    EXPECT_EQ(form->RadioGroup2->Items(),
              (QStringList{"External trigger", "Continuous measurement", "Continuous tracking"}));
    EXPECT_EQ(form->CheckBox3->text(), QString::fromUtf8("Temperatures in °F"));
    EXPECT_EQ(form->Panel8->text(), "Transmit parameters");
    EXPECT_EQ(caption("GroupBox1"), "Average");
    EXPECT_EQ(caption("Label14"), "Distance for 4 mA in mm ");
    EXPECT_EQ(caption("Label10"), "Active range      from");
    EXPECT_EQ(hint("Edit8"), "Start-range (distance object <-> device)");
    EXPECT_EQ(hint("Edit19"), "1...60.000 ms, 0 = Off");
    EXPECT_EQ(caption("Button29"), "Connect");
    EXPECT_EQ(caption("Label79"), "Type / Indication");
    EXPECT_EQ(rg3->Items(), (QStringList{"N.C.", "N.O."}));
    EXPECT_EQ(form->OpenDialog1->Filter, "All files(*.*)|*.*|Parameter files(*.par)|*.par");
    EXPECT_EQ(QtFileFilters(form->SaveDialog1->Filter), (QStringList{"All files (*)", "Parameter files (*.par)"}));
    // Texts no table entry sets keep their laid-out text.
    EXPECT_EQ(form->windowTitle(), "Tessaro One");
    EXPECT_EQ(form->findChild<QMenu*>("Info1")->title(), "&Info");
    EXPECT_EQ(form->findChild<QPushButton*>("Button46")->text(), "SPOT Alpha");

    // The selection, the enabled state of a single button and the page stay.
    EXPECT_EQ(rg3->ItemIndex(), 0);
    EXPECT_TRUE(rg3->Button(0)->isChecked());
    EXPECT_FALSE(rg3->Button(1)->isEnabled());
    EXPECT_EQ(form->PageControl->currentIndex(), page);

    // Any other language changes nothing.
    for (int language : {0, 3, -1}) {
        form->SetLanguage(language);
        EXPECT_EQ(form->Action("AcSaveParameter")->text(), "Save Parameters...");
    }
    form->SetLanguage(1);
    EXPECT_EQ(form->Action("AcSaveParameter")->text(), "Parameter speichern...");
    EXPECT_EQ(form->OpenDialog1->Filter, "Alle Dateien(*.*)|*.*|Parameter Dateien(*.par)|*.par");
}

// The language choice from the keyboard and from assistive technology switches the language
// as a click does, with one item checked.
TEST_F(LanguageWindow, KeyboardAndAccessibilitySwitchTheLanguage) {
    TRadioGroup* g = form->RadioGroup1;
    ASSERT_EQ(g->ItemIndex(), 0);
    QAccessibleInterface* english = QAccessible::queryAccessibleInterface(g->Button(1));
    ASSERT_TRUE(english && english->actionInterface());
    english->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(form->State().CurrentLanguage, 2);
    EXPECT_EQ(form->RadioGroup1->title(), "Language");
    EXPECT_FALSE(g->Button(0)->isChecked());
    EXPECT_TRUE(g->Button(1)->isChecked());

    QApplication::setActiveWindow(form.get());
    g->Button(1)->setFocus();
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(g->Button(1), &up);
    EXPECT_EQ(form->State().CurrentLanguage, 1);
    EXPECT_EQ(form->RadioGroup1->title(), "Sprache");
    EXPECT_TRUE(g->Button(0)->isChecked());
    EXPECT_FALSE(g->Button(1)->isChecked());
}

TEST(FileFilters, PipeFormToQtForm) {
    EXPECT_EQ(QtFileFilters("Alle Dateien(*.*)|*.*|Parameter Dateien(*.par)|*.par"),
              (QStringList{"Alle Dateien (*)", "Parameter Dateien (*.par)"}));
    EXPECT_EQ(QtFileFilters("Log (*.csv;*.txt)|*.csv;*.txt"), (QStringList{"Log (*.csv *.txt)"}));
    EXPECT_EQ(QtFileFilters("Plain|*.log"), (QStringList{"Plain (*.log)"}));
    EXPECT_EQ(QtFileFilters(""), QStringList());
    EXPECT_EQ(QtFileFilters("odd|*.a|dangling"), (QStringList{"odd (*.a)"}));
}

}  // namespace
