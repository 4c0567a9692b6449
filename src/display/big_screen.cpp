/*
 * Builds a black top-level window holding one large right-aligned label. A new value keeps the
 * label's right edge in place, and a resize centres the label. A double click on the window or on
 * the label toggles full screen; leaving it restores the geometry saved on entry.
 */
#include "display/big_screen.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

TDlgBigScreen::TDlgBigScreen(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("DlgBigScreen"));
    setWindowTitle(QStringLiteral("DlgBigScreen"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(1264, 632);

    Label1 = new QLabel(QStringLiteral("0815"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    QFont f(QStringLiteral("DSEG7 Classic"));
    f.setItalic(true);
    f.setPixelSize(341);
    Label1->setFont(f);
    QPalette lp = Label1->palette();
    lp.setColor(QPalette::WindowText, QColor(185, 253, 57));
    Label1->setPalette(lp);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->adjustSize();
    Label1->move(0, 0);
    // The filter lets a double click on the label toggle full screen, the same as one on the
    // window.
    Label1->installEventFilter(this);
}

void TDlgBigScreen::SetValueText(const QString& text) {
    // The same text as before returns at once, so repeated equal values cause no relayout.
    if (Label1->text() == text) return;
    const int right = Label1->geometry().right();
    Label1->setText(text);
    Label1->adjustSize();
    // Keeps the old right edge: right 999 and a new width of 400 give x = 999 + 1 - 400 = 600, so
    // the text grows and shrinks to the left.
    Label1->move(right + 1 - Label1->width(), Label1->y());
}

void TDlgBigScreen::FormResize() {
    Label1->move((width() - Label1->width()) / 2, (height() - Label1->height()) / 2);
}

void TDlgBigScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TDlgBigScreen::Label1DblClick() {
    if (!fFullScreen) {
        // Saved before going full screen because the way back sets this geometry again after
        // showNormal.
        fSaved = geometry();
        fFullScreen = true;
        showFullScreen();
    } else {
        fFullScreen = false;
        showNormal();
        setGeometry(fSaved);
    }
}

void TDlgBigScreen::mouseDoubleClickEvent(QMouseEvent* event) {
    FormDblClick();
    event->accept();
}

bool TDlgBigScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonDblClick) {
        Label1DblClick();
        // Returning true consumes the double click so the label does not process it further.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
