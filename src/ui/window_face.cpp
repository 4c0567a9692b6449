#include "ui/window_face.h"

#include "store/locale_format.h"
#include "ui/panel.h"
#include "ui/prompts.h"
#include "widgets/dlg_keyboard.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QWidget>

namespace {
const uint32_t kErrorBack = 255;             // red
const uint32_t kWhite = 16777215;
}  // namespace

TWindowFace::TWindowFace(QWidget* window) : fWindow(window) {}

TWindowFace::~TWindowFace() = default;

QMetaObject::Connection TWindowFace::ListenToReports(QObject* context,
                                                     std::function<void(int, const QString&)> listener) {
    return QObject::connect(&fReportTap, &TReportTap::reported, context, std::move(listener));
}

void TWindowFace::CloseWindow() { fWindow->close(); }

void TWindowFace::ResetTitle() { fWindow->setWindowTitle(QStringLiteral("Tessaro One")); }

void TWindowFace::ShowStatus(const QString& text) { Meldungen->setText(text); }

void TWindowFace::ShowStatus(const QString& text, uint32_t background, uint32_t textColor) {
    // Every display tick clears the panel: only a change is passed on.
    Meldungen->SetColors(background, textColor);
    if (Meldungen->text() == text) return;
    Meldungen->setText(text);
}

int TWindowFace::Progress() const { return ProgressBar1->value(); }

void TWindowFace::SetProgress(int value) { ProgressBar1->setValue(value); }

bool TWindowFace::BigScreenWanted() const { return CheckBox11->isChecked(); }

void TWindowFace::SetPanel5(int page, const QString& caption) {
    PageOfPanel5 = page;
    Panel5->setText(caption);
}

// --- Reporting ---------------------------------------------------------------------------

void TWindowFace::SetMeldungen(const QString& text, uint32_t background, uint32_t textColor) {
    Meldungen->SetColors(background, textColor);
    Meldungen->setText(text);
    // The panel is one line; the hint holds a message that does not fit. A hint has no plain
    // text mode and takes anything that looks like a tag for markup; a message carries a
    // typed value or a port's error text, so it goes in escaped.
    Meldungen->setToolTip(text.isEmpty() ? QString() : QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>"));
}

void TWindowFace::ReportError(int code, const QString& detail) {
    // The arrow replaces a busy cursor; the stack stays balanced for the code that set it.
    if (QGuiApplication::overrideCursor()) QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
    fState.ErrorOccurred = true;
    if (!fDlgErrors) return;
    // A code outside the catalogue still tells its number.
    const QString item = fDlgErrors->Item(code);
    QString text = fDlgErrors->Item(0) + QLatin1Char(' ') + (item.isEmpty() ? QString::number(code) : item);
    if (!detail.isNull()) text += QStringLiteral(" -> ") + detail + QStringLiteral(" <-");
    if (code < 40) {
        SetMeldungen(text, kErrorBack, kWhite);
    } else if (code > 40) {
        fState.DeviceMessageCount++;
        const QString line = QString::number(fState.DeviceMessageCount) + QStringLiteral(" - ") +
                             LocaleDateTimeText(QLocale(), QDateTime::currentDateTime()) +
                             QStringLiteral(" : ") + text;
        if (!Memo1) Memo1 = fWindow->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        if (Memo1) Memo1->appendPlainText(line);
    }
    Q_EMIT fReportTap.reported(code, detail);
}

void TWindowFace::ShowReports(const QVector<QPair<int, QString>>& reports) {
    if (!fDlgErrors) return;
    QVector<int> codes;
    QHash<int, QStringList> details;
    for (const auto& r : reports) {
        if (r.first >= 40) continue;  // device messages have their own list
        if (!codes.contains(r.first)) codes.append(r.first);
        if (!r.second.isNull() && !details[r.first].contains(r.second)) details[r.first].append(r.second);
    }
    if (codes.isEmpty()) return;
    QStringList parts;
    for (int code : codes) {
        const QString item = fDlgErrors->Item(code);
        QString text = item.isEmpty() ? QString::number(code) : item;
        if (!details.value(code).isEmpty()) text += QStringLiteral(" -> ") + details.value(code).join(QStringLiteral(", ")) + QStringLiteral(" <-");
        parts.append(text);
    }
    SetMeldungen(fDlgErrors->Item(0) + QLatin1Char(' ') + parts.join(QStringLiteral(" / ")), kErrorBack, kWhite);
}

void TWindowFace::ReportLastingError(int code, const QString& detail) {
    ReportError(code, detail);
    if (code < 40 && Meldungen && fDlgErrors) fLastingError = Meldungen->text();
}

void TWindowFace::DismissLastingError() { fLastingError.clear(); }

void TWindowFace::ClearMeldungen() {
    if (!fLastingError.isEmpty()) SetMeldungen(fLastingError, kErrorBack, kWhite);
    else SetMeldungen(QString(), fState.Colors.HausGelb, fState.Colors.HausSchrift);
    // Inside a display tick a click waits until the tick ended instead of running inside it.
    QCoreApplication::processEvents(fState.DisplayBusy ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

int TWindowFace::CheckEdit(const QString& aInfo, const QString& aValue, int aMin, int aMax) {
    return ::CheckEdit(*this, aInfo, aValue, aMin, aMax);
}

QString TWindowFace::CatalogText(int index) const {
    return fDlgTranslation ? fDlgTranslation->CatalogText(index) : QString();
}

void TWindowFace::AcHideKeyboardExecute() {
    if (fState.VirtualKeyboard && fKeyboard) fKeyboard->close();
}
