#pragma once
// The contact symbols of the switching outputs, drawn into 32 x 48 pixel images, and the
// small painted controls of the live pages: the output image and the round status lamp.

#include <QColor>
#include <QWidget>

class QPainter;

// Each draws the whole 32 x 48 area at the painter's origin.
void ZeichneNichts(QPainter& aCanvas);
void ZeichneOeffner(QPainter& aCanvas);
// closedColor: the corporate yellow behind a closed contact.
void ZeichneSchliesser(QPainter& aCanvas, const QColor& closedColor);

// An output image (TImage): shows the symbol last drawn into it; drawing happens in paint.
class TOutputImage : public QWidget {
    Q_OBJECT
public:
    enum Symbol { Empty, Blank, Open, Closed };
    explicit TOutputImage(const QString& name, QWidget* parent = nullptr);
    void SetSymbol(Symbol symbol, const QColor& closedColor = QColor());
    Symbol CurrentSymbol() const { return fSymbol; }
    // The image as it is painted now.
    QImage Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Draw(QPainter& p) const;
    Symbol fSymbol = Empty;
    QColor fClosedColor;
};

// A filled circle (TShape with a circle shape).
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(const QString& name, QWidget* parent = nullptr);
    void SetBrushColor(const QColor& color);
    QColor BrushColor() const { return fColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fColor = Qt::white;
};
