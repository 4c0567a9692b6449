/*
 * Builds the service PDF and the parameter-file comparison from a fresh read of the device. Both
 * actions first end any running measurement and ask for a file. They then read a parameter file
 * through ReadReference into a separate record, and read the device through ReadDevice. ReadDevice
 * opens the port, checks that the same product still answers and receives the parameter set into a
 * local copy of the state. The compare dialog can in turn load the compared file or start a report
 * that includes its differences.
 */
#include "app/report_actions.h"

#include "app/main_window.h"
#include "display/traffic_window.h"
#include "ui/prompts.h"
#include "device/connection.h"
#include "device/device_family.h"
#include "device/identify.h"
#include "device/param_file.h"
#include "device/register_io.h"
#include "link/comport.h"
#include "report/service_report.h"
#include "store/settings.h"
#include "ui/dialogs/dialog_compare.h"
#include "widgets/chart.h"

#include <QDate>
#include <QFileInfo>

namespace {

// Language 2 is English; every other value gives German.
bool English(const TMainForm& form) { return form.State().CurrentLanguage == 2; }

QString Tr(const TMainForm& form, const char* de, const char* en) {
    return QString::fromUtf8(English(form) ? en : de);
}

// The device as it is now: identification (when asked) and parameter set, read inside the
// bracket every device operation uses. False after a reported failure; nothing was changed.
bool ReadDevice(TMainForm& form, TIdentification* id, AppState* record, std::unique_ptr<TDeviceFamily>* family) {
    AppState& s = form.State();
    *family = MakeDeviceFamily(s.ProductCode);
    // An unknown product code returns false without a message from here.
    if (!*family) return false;
    s.ErrorOccurred = false;
    form.FinishMeasurement();
    TConnection& c = *form.Connection;
    c.HoldPort();
    form.ClearMeldungen();
    // A failure to open the port or to refresh the address closes the port again before returning.
    if (!c.RSOpen() || !c.AddressRefresh()) {
        c.RSClose();
        return false;
    }
    c.ShowProgress(form.CatalogText(24));
    bool ok = true;
    // Only the report asks for identification; the compare passes null and skips this check.
    if (id) {
        const int result = IdentifyDevice(*form.COMPort1, *id);
        // Another device at the address since the connect: its parameters are not this report's.
        if (result == 37 || (id->ProductCode && id->ProductCode != s.ProductCode)) {
            form.ReportError(37);
            ok = false;
        } else if (result == 32 && !id->ProductCode) {
            form.ReportError(32);
            ok = false;
        }
        // Other missing reads show "N.A." in the report, as on the settings page.
    }
    if (ok) {
        *record = s;
        TRegisterIO io(*form.COMPort1);
        ok = (*family)->Receive(io, form, *record);
    }
    // Every path that got past the open closes the port here.
    c.RSClose();
    // The messages are cleared only after success, so those of a failed read are left in place.
    if (ok) form.ClearMeldungen();
    return ok;
}

// The file's record for the device's product code; false after the message was shown.
bool ReadReference(TMainForm& form, const QString& file, AppState* reference) {
    *reference = form.State();
    const TParamFileStatus st = ReadParameterFile(file, *reference);
    if (st.ok()) return true;
    form.Prompts().ShowError(
        ParameterFileMessage(st, file, form.State().ProductCode, false, form.State().CurrentLanguage));
    return false;
}

}  // namespace

QImage LiveChartPicture(TMainForm& form) {
    // Out-of-range page indexes give a null image.
    if (form.PageOfPanel10 < 0 || form.PageOfPanel10 >= TMainForm::PageCount) return QImage();
    QWidget* page = form.Pages[form.PageOfPanel10];
    if (!page) return QImage();
    // The first chart on that page that holds data is grabbed as it appears on screen.
    for (TChart* chart : page->findChildren<TChart*>())
        if (chart->DataCount() > 0) return chart->grab().toImage();
    return QImage();
}

void AcReportExecute(TMainForm& form, const QString& referenceFile) {
    AppState& s = form.State();
    if (!MakeDeviceFamily(s.ProductCode)) return;
    form.FinishMeasurement();
    TFileDialogRequest request;
    // The proposal is the reference file's folder, else the documents folder. The name joins the
    // localized word, the family name and today's ISO date.
    request.folder = referenceFile.isEmpty() ? PersonalFolder() : QFileInfo(referenceFile).absolutePath();
    request.fileName = QStringLiteral("%1_%2_%3.pdf")
                           .arg(Tr(form, "Servicebericht", "ServiceReport"), FamilyName(s.ProductCode),
                                QDate::currentDate().toString(Qt::ISODate));
    request.filters = QStringList{QStringLiteral("PDF (*.pdf)")};
    request.defaultSuffix = QStringLiteral("pdf");
    const QString file = form.Prompts().SaveFile(request);
    if (file.isEmpty()) return;
    QString note;
    // Cancelling the note dialog cancels the whole report, although the file name was already
    // chosen.
    if (!form.Prompts().AskText(Tr(form, "Bericht erstellen", "Create report"),
                                Tr(form, "Bemerkung für den Bericht (optional):", "Note for the report (optional):"),
                                &note))
        return;

    AppState reference;
    // The reference is read before the device, so a bad file stops the report before the port is
    // opened.
    if (!referenceFile.isEmpty() && !ReadReference(form, referenceFile, &reference)) return;
    TIdentification id;
    AppState record;
    std::unique_ptr<TDeviceFamily> family;
    // Nothing is written when the device read fails.
    if (!ReadDevice(form, &id, &record, &family)) return;

    TReportSource src;
    src.language = s.CurrentLanguage;
    src.fahrenheit = s.UseFahrenheit;
    src.note = note;
    src.port = form.COMPort1->CurCOMPort;
    src.address = form.COMPort1->ModID();
    src.identification = &id;
    src.family = family.get();
    src.device = &record;
    src.reference = referenceFile.isEmpty() ? nullptr : &reference;
    src.referenceFile = referenceFile;
    // Line health is added only when diagnostics exist; the address is taken as one byte.
    if (form.LineDiagnostics) src.health = &form.LineDiagnostics->Health().Address(uint8_t(src.address));
    TReportContent content = BuildReportContent(src);
    // This is a null image when no measurement filled a chart.
    content.chart = LiveChartPicture(form);
    if (s.BrandingActive) content.logoPath = s.BrandingLogoPath;
    content.brandColor = s.Colors.HausGelb;

    QString why;
    if (!WriteServiceReport(file, content, &why)) {
        // The message names the file and the reason that WriteServiceReport reported.
        form.Prompts().ShowError(Tr(form, "Der Bericht konnte nicht gespeichert werden:", "The report could not be saved:") +
                                 QStringLiteral("\n%1\n%2").arg(file, why));
        return;
    }
    // RunProgram maps "Explorer" to xdg-open, which opens the PDF in the desktop's viewer; the
    // program does not wait for it.
    if (form.Prompts().Confirm(Tr(form, "Der Bericht wurde gespeichert. Jetzt öffnen?",
                                  "The report was saved. Open it now?")))
        RunProgram(QStringLiteral("Explorer"), {file}, false);
}

TDlgCompare* AcCompareFileExecute(TMainForm& form) {
    AppState& s = form.State();
    // Product codes without parameter-file keys offer no comparison and show nothing.
    if (!MakeDeviceFamily(s.ProductCode) || !HasParameterFileKeys(s.ProductCode)) return nullptr;
    form.FinishMeasurement();
    // The open dialog starts in the last parameter file's folder with its name, else in the
    // documents folder.
    const QString folder = form.ParameterFileName.isEmpty() ? PersonalFolder()
                                                            : QFileInfo(form.ParameterFileName).absolutePath();
    form.OpenDialog1->FilterIndex = 2;
    const QString file = form.Prompts().OpenFile(
        form.OpenDialog1->Request(folder, QFileInfo(form.ParameterFileName).fileName()));
    if (file.isEmpty()) return nullptr;
    AppState reference;
    if (!ReadReference(form, file, &reference)) return nullptr;
    AppState record;
    std::unique_ptr<TDeviceFamily> family;
    if (!ReadDevice(form, nullptr, &record, &family)) return nullptr;

    // The dialog gets the differences between the device record and the file's record, with the
    // form as parent.
    auto* dlg = new TDlgCompare(CompareParameters(*family, record, &reference), file, s.CurrentLanguage, &form);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    TMainForm* f = &form;
    // The lambdas hold the file path by value, so later clicks act on the compared file. The form
    // as context ends the connections when it is destroyed.
    QObject::connect(dlg, &TDlgCompare::loadRequested, &form, [f, file] { f->LoadParameterFile(file); });
    // A report started from the dialog reads the device again and includes the differences to this
    // file.
    QObject::connect(dlg, &TDlgCompare::reportRequested, &form, [f, file] { AcReportExecute(*f, file); });
    dlg->show();
    return dlg;
}
