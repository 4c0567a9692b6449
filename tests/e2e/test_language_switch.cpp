// Switching the language with the radio group on the settings page: the device is let go,
// the window and the catalogues speak the new language, the choice survives a restart.

#include "e2e/sim_fixture.h"

#include "app/language.h"
#include "device/connection.h"
#include "device/transfer.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// Records each save request so its filters can be checked, returning the inherited fileName.
class FilePrompts : public ScriptedPrompts {
public:
    QList<TFileDialogRequest> saved;
    QString SaveFile(const TFileDialogRequest& r) override {
        saved << r;
        return fileName;
    }
};

class LanguageSwitch : public SimWindow {
protected:
    // An ASSERT in a void helper ends only the helper, not the calling test.
    void Connect() {
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, 0x0100);
    }

    // Every table text whose control exists shows the language's text.
    void ExpectTable(int language) {
        // Counts the texts compared; at least 90 guards against a lookup that silently matches
        // nothing.
        int checked = 0;
        for (const TLanguageText& t : MainWindowTexts()) {
            const QList<QObject*> targets = LanguageTargets(&Form(), t.objectName);
            // Names with no control or with several are skipped.
            if (targets.size() != 1) continue;
            // The SPOT page's measured rate: never replaced by the table's bare unit.
            if (t.objectName == "Label98") {
                EXPECT_TRUE(ShownText(targets.first(), t.mark).endsWith(" Hz"));
                continue;
            }
            // Language 1 expects the German text, 2 the English one.
            EXPECT_EQ(ShownText(targets.first(), t.mark), language == 1 ? t.german : t.english)
                << t.objectName.toStdString();
            ++checked;
        }
        EXPECT_GE(checked, 90);
    }
};

TEST_F(LanguageSwitch, EnglishWhileConnectedLetsTheDeviceGoAndBackToGerman) {
    StartOn("SIM-OPT", tsim::DeviceConfig());
    EXPECT_EQ(Form().RadioGroup1->ItemIndex(), 0);
    ExpectTable(1);
    Connect();
    EXPECT_EQ(Form().Panel4->text(), "Basis Konfiguration");

    // English sets language 2, drops the connection and switches the port's messages too.
    Form().RadioGroup1->Button(1)->click();
    EXPECT_EQ(Form().State().CurrentLanguage, 2);
    EXPECT_EQ(Form().State().ProductCode, 0);  // disconnected
    EXPECT_FALSE(Form().Panel4->isVisible());
    EXPECT_EQ(Form().COMPort1->Language(), 2);
    ExpectTable(2);
    EXPECT_EQ(Form().findChild<QMenu*>("Datei1")->title(), "&File");
    EXPECT_EQ(Form().Action("AcLoadParameter")->text(), "Load Parameters...");

    // The next connection composes the family's texts from the English catalogue.
    Connect();
    EXPECT_EQ(Form().Panel4->text(), "Basic configuration");
    EXPECT_EQ(Form().Panel5->text(), "Switching outputs");
    // The "not up to date" message comes from the English catalogue too.
    Form().Transfer->AcGeaendertExecute();
    EXPECT_EQ(Form().Meldungen->text(), "Parameter inside the device not up to date !");

    // The file dialog's filters follow.
    FilePrompts files;
    Form().SetPrompts(&files);
    Form().Action("AcSaveParameter")->trigger();  // cancelled: no file name
    ASSERT_EQ(files.saved.size(), 1);
    EXPECT_EQ(files.saved.first().filters, (QStringList{"All files (*)", "Parameter files (*.par)"}));
    // Index 1 selects "Parameter files" in the zero-based list.
    EXPECT_EQ(files.saved.first().selectedFilter, 1);

    // Back to German also drops the connection, and the next connect uses the German captions
    // again.
    Form().RadioGroup1->Button(0)->click();
    EXPECT_EQ(Form().State().CurrentLanguage, 1);
    EXPECT_EQ(Form().State().ProductCode, 0);
    ExpectTable(1);
    EXPECT_EQ(Form().findChild<QMenu*>("Datei1")->title(), "&Datei");
    Connect();
    EXPECT_EQ(Form().Panel4->text(), "Basis Konfiguration");
    Form().Action("AcSaveParameter")->trigger();
    EXPECT_EQ(files.saved.last().filters, (QStringList{"Alle Dateien (*)", "Parameter Dateien (*.par)"}));
    // Cleared before the local files object goes out of scope.
    Form().SetPrompts(nullptr);
}

TEST_F(LanguageSwitch, TheChoiceSurvivesARestart) {
    StartOn("SIM-OPT", tsim::DeviceConfig());
    Form().RadioGroup1->Button(1)->click();
    // The English choice is stored, so the restarted window starts in English with the second
    // button checked.
    Restart("SIM-OPT", tsim::DeviceConfig());
    EXPECT_EQ(Form().State().CurrentLanguage, 2);
    EXPECT_EQ(Form().RadioGroup1->ItemIndex(), 1);
    EXPECT_EQ(Form().COMPort1->Language(), 2);
    ExpectTable(2);
    Connect();
    EXPECT_EQ(Form().Panel4->text(), "Basic configuration");
}

TEST_F(LanguageSwitch, AStoredLanguageZeroKeepsTheLaidOutTexts) {
    // Language 0 leaves language 0 in force: no radio button is checked and the German texts stay
    // as laid out.
    SettingsWriteInteger("Language", 0);
    StartOn("SIM-OPT", tsim::DeviceConfig());
    EXPECT_EQ(Form().State().CurrentLanguage, 0);
    EXPECT_EQ(Form().RadioGroup1->ItemIndex(), -1);
    ExpectTable(1);
    Connect();
    EXPECT_EQ(Form().Panel4->text(), "Basis Konfiguration");
}

}  // namespace
