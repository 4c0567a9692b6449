#include "display/output_symbols.h"

#include <QPainter>
#include <QPen>

namespace {
const int kWidth = 32, kHeight = 48;

// The canvas's Rectangle(0, 0, 32, 48): filled and outlined in one colour, right and bottom
// edges exclusive.
void Background(QPainter& p, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(0, 0, kWidth, kHeight);
}

// Both terminals and the blade, in black.
void Contact(QPainter& p, const QPoint& bladeEnd) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Ellipse boxes (12, 2)-(20, 10) and (12, 38)-(20, 46), right and bottom exclusive.
    p.drawEllipse(QRect(12, 2, 8, 8));
    p.drawEllipse(QRect(12, 38, 8, 8));
    QPen pen(Qt::black);
    pen.setWidth(2);
    p.setPen(pen);
    p.drawLine(QPoint(16, 44), bladeEnd);
}
}  // namespace

void ZeichneNichts(QPainter& aCanvas) {
    aCanvas.save();
    aCanvas.setRenderHint(QPainter::Antialiasing, false);
    Background(aCanvas, Qt::white);
    aCanvas.restore();
}

void ZeichneOeffner(QPainter& aCanvas) {
    aCanvas.save();
    aCanvas.setRenderHint(QPainter::Antialiasing, false);
    Background(aCanvas, Qt::white);
    // The blade leans to the left and stops short of the upper terminal.
    Contact(aCanvas, QPoint(6, 8));
    aCanvas.restore();
}

void ZeichneSchliesser(QPainter& aCanvas, const QColor& closedColor) {
    aCanvas.save();
    aCanvas.setRenderHint(QPainter::Antialiasing, false);
    Background(aCanvas, closedColor);
    // The blade joins both terminals.
    Contact(aCanvas, QPoint(16, 4));
    aCanvas.restore();
}

TOutputImage::TOutputImage(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setFixedSize(kWidth, kHeight);
}

void TOutputImage::SetSymbol(Symbol symbol, const QColor& closedColor) {
    if (symbol == fSymbol && closedColor == fClosedColor) return;
    fSymbol = symbol;
    fClosedColor = closedColor;
    update();
}

void TOutputImage::Draw(QPainter& p) const {
    switch (fSymbol) {
    case Empty: break;  // nothing drawn yet: the parent shows through
    case Blank: ZeichneNichts(p); break;
    case Open: ZeichneOeffner(p); break;
    case Closed: ZeichneSchliesser(p, fClosedColor); break;
    }
}

QImage TOutputImage::Picture() const {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Draw(p);
    return img;
}

void TOutputImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Draw(p);
}

TShape::TShape(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setFixedSize(41, 41);
}

void TShape::SetBrushColor(const QColor& color) {
    if (color == fColor) return;
    fColor = color;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fColor);
    const int d = qMin(width(), height()) - 1;
    p.drawEllipse(QRect((width() - d) / 2, (height() - d) / 2, d, d));
}
