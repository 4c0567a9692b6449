/*
 * Two lookup tables of display texts by number. TDlgErrors first fills every code 0..44 with its
 * own number as text, then SetLanguage overwrites only the codes listed in kErrorTexts, so
 * unlisted codes show their number in either language. TDlgTranslation loads the 30 German
 * catalogue texts plus two fixed entries, and SetLanguage swaps only the first 30 between the
 * German and English arrays. Both lookups check the index and give an empty text outside the list.
 */
#include "store/catalogs.h"

namespace {

// Each code is used directly as an index into fItems, so every code in the table must stay below
// TDlgErrors::Count (45); the largest here is 44.
struct ErrorText {
    int code;
    const char* de;
    const char* en;
};

// Only these codes are translated; the others hold their number and are never rewritten.
const ErrorText kErrorTexts[] = {
    {0, "Fehler", "Error"},
    {1, "Hinweis", "Warning"},
    {30, "30 : Konnte Protokolldatei nicht öffnen !", "30 : Could not open protocoll-file !"},
    {31, "31 : Konnte COM-Port nicht öffnen !", "31 : Could not open com-port !"},
    {32, "32 : Timeout. Sensor antwortet nicht !", "32 : Timeout. Device not responding !"},
    {33, "33 : Fehler bei Eingabe !", "33 : Error at input !"},
    {34, "34 : Parameter ausserhalb des zulässigen Bereichs !", "34 : Parameter out of range !"},
    {35, "35 : Ungültige Slave-Adresse !", "35 : Invalid slave-address !"},
    {36, "36 : Sensor nicht gefunden !", "36 : Device not found !"},
    {37, "37 : Unbekannter Sensor !", "37 : Unknown device !"},
    {38, "38 : Teach fehlgeschlagen !", "38 : Teach failed !"},
    {39, "39 : Fehler bei Parameter !", "39 : Error at parameter !"},
    {41, "41 : Sensor ausgefallen !", "41 : Device failed !"},
    {42, "42 : Sensor falsch parametriert. Parameter überprüfen oder Sensor neu starten !",
     "42 : Incorrect parameter settings. Check parameters or restart device !"},
    {43, "43 : Sensor neu ausrichten !", "43 : Realign device !"},
    {44, "44 : Sensor startet neu !", "44 : Device restarts !"},
};

// Entry i here and entry i in kCatalogEn are the same message; both arrays must keep 30 entries in
// the same order, since SetLanguage copies them by index.
const char* const kCatalogDe[30] = {
    "Fehler",
    "Hinweis",
    "Werkseinstellung wirklich wiederherstellen ?",
    "Ausgang (V)",
    "Ausgang (mA)",
    "Kurzschluss",
    "Teach Q1 fehlgeschlagen !",
    "Standard Modus",
    "Versatz Modus",
    "Sprungerkennung",
    "Schaltausgänge",
    "Analogausgang",
    "Trigger",
    "Basis Konfiguration",
    "Induktive Distanzmessung",
    "Laser Distanzmessung",
    "Infrarotsensor / Hot Metal Detector",
    "Alarm Modus",
    "Ansprechtemperatur",
    "Alarmtemperatur",
    "Teach Q2 fehlgeschlagen !",
    "Funktionskontrolle beenden ?",
    "Parameter werden übertragen...",
    "Ansprechtemperatur Schaltausgang",
    "Parameter werden gelesen...",
    "Übertemperatur !",
    "Verschmutzt !",
    "Infrarot Distanzmessung",
    "Kein Objekt !",
    "Parameter im Sensor nicht aktuell !",
};

const char* const kCatalogEn[30] = {
    "Error",
    "Hint",
    "You really wants to restore the factory default ?",
    "Output (V)",
    "Output (mA)",
    "Short circuit",
    "Teach Q1 failed !",
    "Standard mode",
    "Offset mode",
    "Edge detection",
    "Switching outputs",
    "Analog output",
    "Trigger",
    "Basic configuration",
    "Inductive distance measurement",
    "Laser distance measurement",
    "Infrared sensor  / Hot Metal Detector",
    "Alarm mode",
    "Threshold temperature",
    "Alarm temperature",
    "Teach Q2 failed !",
    "Finish function check ?",
    "Transmit parameters...",
    "Threshold temperature switching output",
    "Receiving parameters...",
    "Overtemperature !",
    "Dirty !",
    "Infrared distance measurement",
    "No object !",
    "Parameter inside the device not up to date !",
};

}  // namespace

TDlgErrors::TDlgErrors() {
    // Filling all 45 slots before SetLanguage is required, because it assigns fItems[e.code],
    // which must already exist.
    for (int i = 0; i < Count; ++i) fItems << QString::number(i);
    SetLanguage(1);
}

void TDlgErrors::SetLanguage(int language) {
    if (language != 1 && language != 2) return;
    // Each switch rewrites every listed code from scratch, so switching back and forth never
    // leaves German and English texts mixed.
    for (const ErrorText& e : kErrorTexts)
        fItems[e.code] = QString::fromUtf8(language == 1 ? e.de : e.en);
}

QString TDlgErrors::Item(int code) const {
    // Item(40) gives "40", while Item(45) and Item(-1) give an empty text.
    return code >= 0 && code < fItems.size() ? fItems[code] : QString();
}

TDlgTranslation::TDlgTranslation() {
    for (const char* t : kCatalogDe) fItems << QString::fromUtf8(t);
    // These two entries, 30 and 31, lie past the loop bound in SetLanguage and keep the same text
    // in both languages.
    fItems << QStringLiteral("Messung aktiv !") << QStringLiteral("31");
}

void TDlgTranslation::SetLanguage(int language) {
    if (language != 1 && language != 2) return;
    const char* const* texts = language == 1 ? kCatalogDe : kCatalogEn;
    for (int i = 0; i < 30; ++i) fItems[i] = QString::fromUtf8(texts[i]);
}

QString TDlgTranslation::CatalogText(int index) const {
    return index >= 0 && index < fItems.size() ? fItems[index] : QString();
}
