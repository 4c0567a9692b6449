/*
 * Colours kept as 0x00BBGGRR values go to the palette's Window and WindowText roles. The mouse
 * handlers turn Qt's release, double-click, enter and leave events into the panel's signals before
 * passing them on to QLabel.
 */
#include "ui/panel.h"

#include "widgets/colors.h"

#include <QMouseEvent>

TPanel::TPanel(const QString& objectName, QWidget* parent) : QLabel(parent) {
    setObjectName(objectName);
    setAutoFillBackground(true);
    setTextFormat(Qt::PlainText);
    // The palette flag is still unset here, so SetColors applies the initial white and black
    // instead of skipping them.
    SetColors(fBack, fText);
}

void TPanel::SetColors(uint32_t background, uint32_t text) {
    if (background == fBack && text == fText && testAttribute(Qt::WA_SetPalette)) return;
    fBack = background;
    fText = text;
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromBGR(background));
    p.setColor(QPalette::WindowText, ColorFromBGR(text));
    setPalette(p);
}

void TPanel::mouseReleaseEvent(QMouseEvent* e) {
    // The release that ends a double click finds the flag set, clears it and emits nothing; so
    // does a release outside the panel.
    const bool second = fInDoubleClick;
    if (e->button() == Qt::LeftButton) fInDoubleClick = false;
    if (e->button() == Qt::LeftButton && !second && rect().contains(e->position().toPoint())) Q_EMIT clicked();
    QLabel::mouseReleaseEvent(e);
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        fInDoubleClick = true;
        Q_EMIT doubleClicked();
    }
    QLabel::mouseDoubleClickEvent(e);
}

void TPanel::enterEvent(QEnterEvent* e) {
    Q_EMIT mouseEntered();
    QLabel::enterEvent(e);
}

void TPanel::leaveEvent(QEvent* e) {
    Q_EMIT mouseLeft();
    QLabel::leaveEvent(e);
}
