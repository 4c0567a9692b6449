/*
 * A proxy style fills in layout spacing where the wrapped style reports none. A width helper asks
 * the edit's own style how wide the frame around the longest text must be; both read the style at
 * call time.
 */
#include "ui/page_layout.h"

#include <QApplication>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleOptionFrame>

namespace {

class TLayoutStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
                      Qt::Orientation orientation, const QStyleOption* option, const QWidget* widget) const override {
        const int s = QProxyStyle::layoutSpacing(control1, control2, orientation, option, widget);
        // A negative result leaves spacing to the layout, so the orientation's pixel metric is
        // used instead, and 6 pixels when that is negative too.
        if (s >= 0) return s;
        const int metric = pixelMetric(orientation == Qt::Horizontal ? PM_LayoutHorizontalSpacing
                                                                     : PM_LayoutVerticalSpacing,
                                       option, widget);
        return metric >= 0 ? metric : 6;
    }
};

}  // namespace

void InstallLayoutStyle() {
    // The object name marks the installed style, so a second call returns at once; without an
    // application there is nothing to wrap.
    if (!qApp || qApp->style()->objectName() == QLatin1String("TLayoutStyle")) return;
    auto* style = new TLayoutStyle(QApplication::style()->name());
    style->setObjectName(QStringLiteral("TLayoutStyle"));
    QApplication::setStyle(style);
}

void SetEditWidthFor(QLineEdit* edit, const QString& longest) {
    if (!edit) return;
    // Polishing first makes the font and margins those the style applies.
    edit->ensurePolished();
    const QFontMetrics fm(edit->font());
    const QMargins tm = edit->textMargins();
    // Text, the edit's own inner margin (2 px each side), the cursor, and one character of room.
    const int text = fm.horizontalAdvance(longest + QLatin1Char('0')) + tm.left() + tm.right() + 2 * 2 + 1;
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = QRect(0, 0, text, fm.height());
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    opt.features = QStyleOptionFrame::None;
    // sizeFromContents adds the style's frame and padding, giving the edit's outer width.
    const int width =
        edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(text, fm.height()), edit).width();
    edit->setMinimumWidth(width);
    if (edit->maximumWidth() < width) edit->setMaximumWidth(width);
}
