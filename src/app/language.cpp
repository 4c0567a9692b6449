/*
 * Translates the main window between German and English using a fixed table. Expand turns each
 * table row into one entry per named control, and MainWindowTexts builds that list once.
 * ApplyLanguage resolves each entry by object name through LanguageTargets, which keeps only
 * objects whose parent chain reaches the window before any other top-level window (menus
 * excepted). SetText then writes the chosen text into the slot the entry's mark selects. ShownText
 * reads the same slots back, so a caller can compare what a control shows with the table.
 */
#include "app/language.h"

#include "app/main_window.h"
#include "app/prompts.h"
#include "display/traffic_window.h"
#include "ui/radio_group.h"
#include "widgets/chart.h"
#include "widgets/vumeter.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

namespace {

// The table: German, English, and the controls that carry the text, each with its mark in
// brackets when it is not the caption. Items of a radio group are one per line. Every blank
// and quote inside a text belongs to it.
struct TRow {
    // UTF-8 bytes, converted with fromUtf8 in Expand, so umlauts and typographic characters
    // survive; in an items row each line becomes one radio button.
    const char* german;
    // Written in place of the German text when language 2 is applied; it needs the same number of
    // lines as the German text in an items row, or the group is rebuilt rather than relabelled.
    const char* english;
    // Read as Latin-1 and split on comma-blank, so object names must be plain ASCII; a bracketed
    // mark must be one of the words MarkOf recognises.
    const char* controls;
};

// A control may appear in several rows, once per mark, as Button1 does with its caption and its
// hint. Rows are applied in table order, and nothing here checks that a control and mark pair is
// unique.
const TRow kRows[] = {
    {"% von AB", "% from AB", "Label47"},
    {"&Beenden", "&Close", "AcClose"},
    {"&Datei", "&File", "Datei1"},
    {"&Einstellungen", "&Settings", "Einstellungen1"},
    {"* Aktivierungszeit für Trigger muss auf  0 stehen", "* Activation time for trigger must be 0", "Label71"},
    {"1...60.000 ms, 0 = Aus", "1...60.000 ms, 0 = Off", "Edit19 (hint)"},
    {"11 Punkte Linearisierung", "11 Points linearisation", "GroupBox17"},
    {"Abschaltverzögerung (ms)", "Switch-off delay (ms)", "Label66, Label67"},
    {"Absolute Ausschalttemperatur", "Absolute cut-off temperature", "RadioGroup16"},
    {"Aktiv", "Active", "CheckBox13, CheckBox9"},
    {"Aktiver Bereich      von", "Active range      from", "Label10, Label3, Label7"},
    {"Aktiviere Bildschirmtastatur", "Activate onscreen keyboard", "CheckBox14"},
    {"Aktivieren", "Activate", "Button23, Button26, Button31, Button5"},
    {"Aktivierungzeit in ms (0 = Aus)", "Activation time in ms (0 = off)", "Label15"},
    {"Aktuelle Adresse", "Current address", "Label32"},
    {"Aktuelle Entfernung in mm", "Current distance in mm", "Label6"},
    {"Alarm bei...", "Alarm at...", "RadioGroup21"},
    {"Analog-Ausgang", "Analog-Output", "RadioGroup27"},
    {"Analogausgang", "Analog-output", "Label35"},
    {"Analogausgang", "Analog output", "Label44"},
    {"Andere Betriebsarten: Aktivierungszeit = 0", "Other operating modes: Activation time = 0", "Label77"},
    {"Anfang des Schaltbereichs (Entfernung Objekt <-> Sensor)", "Start-range (distance object <-> device)", "Edit11 (hint), Edit14 (hint), Edit8 (hint)"},
    {"Ansprechtemperatur", "Threshold temperature", "VUMeter1 (unit caption)"},
    {"Antivalent", "Antivalent", "CheckBox4"},
    {"Anzeige nicht löschen", "Don't clear display", "CheckBox17, CheckBox18, CheckBox19"},
    {"Artikel-Nr:", "Article no:", "Label80"},
    {"Ausgang", "Output", "Label45, RadioGroup25, RadioGroup26, RadioGroup3, RadioGroup4, RadioGroup5"},
    {"Ausgang Q1", "Output Q1", "GroupBox6, RadioGroup10"},
    {"Ausgang Q2", "Output Q2", "GroupBox7, RadioGroup11"},
    {"Ausgang:", "Output:", "Label72"},
    {"Ausgangsbereich", "Output range", "RadioGroup28"},
    {"Ausgänge", "Outputs", "Label69, RadioGroup8"},
    {"Ausschalttemperatur", "Switch-Off temperature", "RadioGroup15, RadioGroup18"},
    {"Autostart", "Autostart", "GroupBox10"},
    {"Beenden", "Close", "AcClose (hint)"},
    {"Bericht erstellen…", "Create report…", "AcReport"},
    {"bei Über-/Unterschreitung", "on overrun/underrun", "RadioGroup29"},
    {"Beim aktivieren der Anzeige, die letzten Werte nicht löschen", "Don't delete the last visible values", "CheckBox17 (hint), CheckBox18 (hint), CheckBox19 (hint)"},
    {"Bereich, in dem der Ausgang aktiv ist", "Range, where the output is active", "Edit12 (hint), Edit15 (hint), Edit9 (hint)"},
    {"Bereichseingrenzung", "Range reduction", "GroupBox12"},
    {"Bereichstest", "Range check", "GroupBox3"},
    {"Betriebsanzeige", "Operation display", "Panel10"},
    {"Betriebsart", "Operation mode", "RadioGroup20"},
    {"Betriebsart \"Extern-Trigger\": Aktivierungszeit > 0 ", "Operating mode \"External-Trigger\": Activation time > 0 ", "Label49"},
    {"bis", "up to", "Label56, Label58, Label60"},
    {"Boot-Loader starten", "Start Boot-Loader", "Button2"},
    {"Dauermessung", "Continuous measurement", "CheckBox10"},
    {"Distanz", "Distance", "Label96"},
    {"Distanz für 0/4 mA in mm", "Distance for 0/4 mA in mm", "Label52"},
    {"Distanz für 20 mA in mm", "Distance for 20 mA in mm", "Label13, Label37"},
    {"Distanz für 4 mA in mm", "Distance for 4 mA in mm ", "Label14"},
    {"Einschalttemperatur", "Switch-On temperature", "RadioGroup14, RadioGroup17"},
    {"Einstellungen", "Settings", "Panel3"},
    {"Entfernung in m", "Distance in m", "Chart3 (Y caption)"},
    {"Entfernung in mm", "Distance in mm", "Chart1 (Y caption)"},
    {"Erlaubt ist eine Adresse von 1...253", "Allowed address is 1...253", "Edit21 (hint)"},
    {"Fallende Flanke", "Falling edge", "CheckBox2 (hint)"},
    {"Fehler Status", "Error state", "Label65"},
    {"Fehlermodus", "Error-mode", "GroupBox16"},
    {"Funktion", "Function", "RadioGroup6"},
    {"Funktion Betriebsanzeige", "Function operation display", "RadioGroup2"},
    {"Funktions-Eingang", "Function-input", "RadioGroup19"},
    {"Funktionskontrolle", "Function check", "Button35"},
    {"Geräte Meldungen", "Device messages", "Label40"},
    {"Hersteller:", "Manufacturer:", "Label78"},
    {"PYR Alpha", "PYR Alpha", "Button25"},
    {"Hysterese für Bereichsanfang bzw. Bereichsende", "Hysteresis for range-start respectively range-end", "Edit10 (hint), Edit13 (hint), Edit16 (hint)"},
    {"Hz", "Measurement Rate:", "Label98"},
    {"Induktive Distanzmessung", "Inductive distance measurement", "Button21"},
    {"Interne Sensor Temperatur", "Internal device temperature", "Label53"},
    {"Interne Temperatur:", "Internal Temperature:", "Label23"},
    {"Kunden Linearisierung", "Customer linearisation", "GroupBox5"},
    {"Langsam", "slow", "Label74, Label75"},
    {"Laser Distanzmessung", "Laser distance measurement", "Button20"},
    {"LED Automatik", "LED Automatic", "CheckBox12"},
    {"Max. Temperatur:", "Max. Temperature:", "Label24"},
    {"Messbereich:", "Measuring range:", "Label85"},
    {"Messfrequenz", "Measurement frequency", "GroupBox2"},
    {"Messung", "Measurements", "Chart2 (X caption)"},
    {"Messungen", "Measurements", "Chart1 (X caption), Chart3 (X caption)"},
    {"Min. Temperatur:", "Min. Temperature:", "Label25"},
    {"Mit Datei vergleichen…", "Compare with file…", "AcCompareFile"},
    {"Mittelwertbildung", "Average", "GroupBox1"},
    {"mm", "mm", "Label62"},
    {"Neue Adresse", "New address", "Label30"},
    {"Parameter auslesen", "Receive parameters", "Panel9"},
    {"Parameter laden...", "Load Parameters...", "AcLoadParameter"},
    {"Parameter Reset", "Factory default", "AcOPTFactoryDefault"},
    {"Parameter speichern...", "Save Parameters...", "AcSaveParameter"},
    {"Parameter übertragen", "Transmit parameters", "Panel8"},
    {"Protokoll...", "Protocoll...", "AcProtocoll"},
    {"Protokollieren", "Logging", "CheckBox15, CheckBox16, CheckBox20"},
    {"Q1 Bereich einblenden", "Q1 Overlay", "CheckBox6"},
    {"Q2 Bereich einblenden", "Q2 Overlay", "CheckBox7"},
    {"Q3 Bereich einblenden", "Q3 Overlay", "CheckBox8"},
    {"Qualität", "Quality", "Label34, Label94"},
    {"Qualitätslevel:", "Quality-level:", "Label38"},
    {"Schalthysterese", "Switching hysteresis", "Label1, Label2, Label5, Label9"},
    {"Schalthysterese", "Switching.hysteresis", "Label12"},
    {"Schnell", "fast", "Label63, Label64"},
    {"Schnittstelle", "Interface", "Button1"},
    {"Sensor Neustart", "Restart device", "AcOPTReset"},
    {"Sensor-Information", "Device-Information", "GroupBox13"},
    {"Sensor-Status", "Device-status", "Label36"},
    {"Serielle Schnittstelle einstellen (19200 Baud,8,E,1)", "Interface settings (19200 baud,8,E,1)", "Button1 (hint)"},
    {"Seriennummer:", "Serial-number:", "Label21"},
    {"Setzen", "Set", "Button30"},
    {"Setzt alle Parameter auf Werkseinstellung", "Sets all parameters to factory default", "AcOPTFactoryDefault (hint)"},
    {"Slave-Adresse", "Slave-address", "GroupBox14"},
    {"Sprache", "Language", "RadioGroup1"},
    {"Startet den Sensor neu", "Restarts the device", "AcOPTReset (hint)"},
    {"Status Meldungen", "Status message", "Label95"},
    {"Steigende Flanke", "Rising edge", "CheckBox1 (hint)"},
    {"Stopp", "Stop", "Button24, Button27, Button39, Button6"},
    {"Suchen ab \"Aktuelle-Adresse\"/ESC=Abbruch", "Search from \"Current address\"/ESC=cancel", "Button32 (hint)"},
    {"Suchen...", "Search...", "Button32"},
    {"Temperaturabfall", "Temperature fall", "Label70"},
    {"Temperaturanstieg", "Temperature rise", "Label68"},
    {"Temperaturen in °F", "Temperatures in °F", "CheckBox3"},
    {"Trennen", "Detach", "Button36"},
    {"Trigger", "Trigger", "GroupBox11"},
    {"Typ / Bezeichnung:", "Type / Indication", "Label79"},
    {"Verbinden", "Connect", "Button29"},
    {"Werkseinstellung", "Factory default", "Button22, Button34, Button7"},
    {"Über...", "About...", "AcInfo"},
    {"0 unempfindlich\n1 normal\n2 empfindlich", "0 non-sensitive\n1 normal\n2 sensitive", "RadioGroup12 (items), RadioGroup13 (items)"},
    {"Aus\nKontrolle\nTeach-In", "Off\nControl\nTeach-In", "RadioGroup19 (items)"},
    {"Extern-Trigger\nDauerdistanzmessung\nKontinuierliches Tracking", "External trigger\nContinuous measurement\nContinuous tracking", "RadioGroup2 (items)"},
    {"Extern-Trigger\nDauerdistanzmessung *\nKontinuierliches Tracking *", "External trigger\nContinuous measurement *\nContinuous tracking *", "RadioGroup6 (items)"},
    {"letzter Zustand\nSchliesser aktiv / Öffner inaktiv / Analogausgang 3 mA\nSchliesser inaktiv / Öffner aktiv / Analogausgang 21 mA", "last state\nN.O. active / N.C. inactive / Analog output 3 mA\nN.O. inactive / N.C. active / Analog output 21 mA", "RadioGroup8 (items)"},
    {"Standardmodus\nAlarmmodus\nVersatzmodus\nSprungerkennung", "Standard mode\nAlarm mode\nOffset mode\nEdge detection", "RadioGroup20 (items)"},
    {"Verschmutzung\nInterne Temp. > 70 °C\nBeides", "Pollution\nInternal Temp. > 70 °C\nBoth", "RadioGroup21 (items)"},
    {"Öffner\nSchliesser", "N.C.\nN.O.", "RadioGroup10 (items), RadioGroup11 (items), RadioGroup25 (items), RadioGroup26 (items), RadioGroup3 (items), RadioGroup4 (items), RadioGroup5 (items)"},
    {"Alle Dateien(*.*)|*.*|Parameter Dateien(*.par)|*.par", "All files(*.*)|*.*|Parameter files(*.par)|*.par",
     "OpenDialog1 (filter), SaveDialog1 (filter)"},
};

// Maps the word inside the brackets to a mark; for example "Y caption" gives YCaption.
TTextMark MarkOf(const QString& mark) {
    if (mark == QLatin1String("hint")) return TTextMark::Hint;
    if (mark == QLatin1String("items")) return TTextMark::Items;
    if (mark == QLatin1String("X caption")) return TTextMark::XCaption;
    if (mark == QLatin1String("Y caption")) return TTextMark::YCaption;
    if (mark == QLatin1String("unit caption")) return TTextMark::UnitCaption;
    if (mark == QLatin1String("filter")) return TTextMark::Filter;
    // Any other non-empty word trips the assertion in debug builds, and in release builds it
    // silently becomes a caption.
    Q_ASSERT(mark.isEmpty());
    return TTextMark::Caption;
}

// Flattens the table into one entry per control. For example, "Edit11 (hint), Edit14 (hint), Edit8
// (hint)" yields three Hint entries that share the same German and English texts.
std::vector<TLanguageText> Expand() {
    std::vector<TLanguageText> r;
    for (const TRow& row : kRows) {
        // The separator is comma plus blank, so a mark containing a blank, such as "X caption",
        // stays whole inside its piece.
        for (const QString& c : QString::fromLatin1(row.controls).split(QStringLiteral(", "))) {
            TLanguageText t;
            // Traced for "Edit11 (hint)": the blank before the bracket is at index 6, left(6)
            // gives "Edit11", mid(8) gives "hint)", and chopped(1) drops the closing bracket.
            const int bracket = c.indexOf(QLatin1String(" ("));
            t.objectName = bracket < 0 ? c : c.left(bracket);
            // A piece with no bracket is a plain caption and skips MarkOf entirely.
            t.mark = bracket < 0 ? TTextMark::Caption : MarkOf(c.mid(bracket + 2).chopped(1));
            t.german = QString::fromUtf8(row.german);
            t.english = QString::fromUtf8(row.english);
            r.push_back(t);
        }
    }
    return r;
}

// Whether an object belongs to the window itself rather than to another window it owns.
// Menus are popup windows of their own but part of the window's menu bar.
bool OwnedBy(QObject* o, QWidget* window) {
    // The walk starts at the object itself, so the window passed in counts as owned by itself.
    for (QObject* p = o; p; p = p->parent()) {
        // The window is tested before the top-level check, so the window's own isWindow() never
        // ends the walk early.
        if (p == window) return true;
        auto* w = qobject_cast<QWidget*>(p);
        // Any other top-level widget, such as a dialog the window parents, cuts the object off.
        // Menus are let through because they report themselves as windows while belonging to the
        // menu bar.
        if (w && w->isWindow() && !qobject_cast<QMenu*>(w)) return false;
    }
    // The parent chain ran out without meeting the window.
    return false;
}

// Writes one text; false when the control has no text of that kind.
bool SetText(QObject* o, TTextMark mark, const QString& text) {
    // Returns true only when the object is of a kind that has the requested slot; the caller then
    // counts the name as resolved.
    switch (mark) {
    case TTextMark::Caption:
        // QAction is tested first because it is not a widget. Check boxes and radio buttons take
        // their caption through QAbstractButton. Any object of none of these kinds returns false.
        if (auto* a = qobject_cast<QAction*>(o)) a->setText(text);
        else if (auto* m = qobject_cast<QMenu*>(o)) m->setTitle(text);
        else if (auto* g = qobject_cast<QGroupBox*>(o)) g->setTitle(text);
        else if (auto* b = qobject_cast<QAbstractButton*>(o)) b->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(o)) l->setText(text);
        else return false;
        return true;
    // A tool tip suits any widget, so only non-widget objects other than actions fail here.
    case TTextMark::Hint:
        if (auto* a = qobject_cast<QAction*>(o)) a->setToolTip(text);
        else if (auto* w = qobject_cast<QWidget*>(o)) w->setToolTip(text);
        else return false;
        return true;
    case TTextMark::Items: {
        auto* g = qobject_cast<TRadioGroup*>(o);
        if (!g) return false;
        // For example, "Öffner\nSchliesser" gives two items; an empty text would still give one
        // empty item.
        const QStringList items = text.split(QLatin1Char('\n'));
        if (g->Count() == items.size()) {
            // The buttons keep their selection, enabled state and connections.
            for (int i = 0; i < items.size(); ++i) g->Button(i)->setText(items[i]);
        } else {
            // When the count differs, for example when a two-button group receives three lines,
            // the group's own SetItems replaces all of its buttons.
            g->SetItems(items);
        }
        return true;
    }
    case TTextMark::XCaption:
    case TTextMark::YCaption: {
        // Both axis marks share this cast; the mark only decides which axis caption is set.
        auto* c = qobject_cast<TChart*>(o);
        if (!c) return false;
        if (mark == TTextMark::XCaption) c->SetXCaption(text);
        else c->SetYCaption(text);
        return true;
    }
    case TTextMark::UnitCaption:
        if (auto* v = qobject_cast<TVUMeter*>(o)) {
            v->SetUnitCaption(text);
            return true;
        }
        return false;
    // The file dialog setup is a plain object child of the window, not a widget. It is reachable
    // because LanguageTargets searches QObject children rather than widgets.
    case TTextMark::Filter:
        if (auto* d = qobject_cast<TFileDialogSetup*>(o)) {
            d->Filter = text;
            return true;
        }
        return false;
    }
    // Reached only for a mark value outside the listed cases.
    return false;
}

}  // namespace

const std::vector<TLanguageText>& MainWindowTexts() {
    // Function-local static: built on the first call, with initialisation safe across threads
    // since C++11; every later call returns the same vector.
    static const std::vector<TLanguageText> texts = Expand();
    return texts;
}

// findChildren searches recursively and matches the exact object name. Actions, menus and
// non-widget helpers are found too, because the search is for QObject.
QList<QObject*> LanguageTargets(QWidget* window, const QString& objectName) {
    QList<QObject*> r;
    // With no window, every name resolves to nothing.
    if (!window) return r;
    for (QObject* o : window->findChildren<QObject*>(objectName))
        if (OwnedBy(o, window)) r << o;
    return r;
}

QStringList ApplyLanguage(QWidget* window, int language) {
    QStringList unresolved;
    // Languages other than 1 and 2 leave every control untouched and report nothing unresolved.
    if (language != 1 && language != 2) return unresolved;
    for (const TLanguageText& t : MainWindowTexts()) {
        // The SPOT page shows the measured rate in Label98; the table's "Hz" / "Measurement
        // Rate:" would replace that figure with a bare unit, so the page keeps its own text.
        if (t.objectName == QLatin1String("Label98")) continue;
        // Zero matches (a page not yet built), two or more matches (an ambiguous name) and a
        // control of the wrong kind all end up in the unresolved list, and none of them is
        // written.
        const QList<QObject*> targets = LanguageTargets(window, t.objectName);
        if (targets.size() != 1 || !SetText(targets.first(), t.mark, language == 1 ? t.german : t.english))
            unresolved << t.objectName;
    }
    // A control named in several rows, such as Button1 for caption and hint, would otherwise be
    // listed once per failing row.
    unresolved.removeDuplicates();
    return unresolved;
}

// Uses the same cast order as SetText, so a text written there reads back from the same slot.
QString ShownText(QObject* o, TTextMark mark) {
    switch (mark) {
    case TTextMark::Caption:
        if (auto* a = qobject_cast<QAction*>(o)) return a->text();
        if (auto* m = qobject_cast<QMenu*>(o)) return m->title();
        if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
        if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
        return QString();
    case TTextMark::Hint:
        if (auto* a = qobject_cast<QAction*>(o)) return a->toolTip();
        if (auto* w = qobject_cast<QWidget*>(o)) return w->toolTip();
        return QString();
    case TTextMark::Items:
        // Items are joined with line breaks so the result compares directly with an items row of
        // the table.
        if (auto* g = qobject_cast<TRadioGroup*>(o)) return g->Items().join(QLatin1Char('\n'));
        return QString();
    case TTextMark::XCaption:
        if (auto* c = qobject_cast<TChart*>(o)) return c->XCaption();
        return QString();
    case TTextMark::YCaption:
        if (auto* c = qobject_cast<TChart*>(o)) return c->YCaption();
        return QString();
    case TTextMark::UnitCaption:
        if (auto* v = qobject_cast<TVUMeter*>(o)) return v->UnitCaption();
        return QString();
    case TTextMark::Filter:
        if (auto* d = qobject_cast<TFileDialogSetup*>(o)) return d->Filter;
        return QString();
    }
    return QString();
}

// --- Main window ---------------------------------------------------------------------------

void TMainForm::SetLanguage(int language) {
    // Controls a page has not built are simply not there yet; the table stays whole.
    ApplyLanguage(this, language);
    // The line diagnostics receive the language by their own call. The null check skips this call
    // while the pointer is not yet set.
    if (LineDiagnostics) LineDiagnostics->SetLanguage(language);
}
