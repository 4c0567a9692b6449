#pragma once
// A one-line caption that gives way in a narrow window: it draws its text in the largest pixel
// size from its font's down to a smallest one that fits, and elides only below that. The window
// keeps the size the user gave it instead of growing past the screen for a long device name.

#include <QLabel>

class TFitLabel : public QLabel {
    Q_OBJECT
public:
    // The label's font must have a pixel size; smallestPixelSize is the least it shrinks to.
    TFitLabel(const QString& text, int smallestPixelSize, QWidget* parent = nullptr);

    // A few characters at the smallest size: the text never pushes its layout wider.
    QSize minimumSizeHint() const override;
    // The font the text is drawn in at the label's present width.
    QFont ShownFont() const;
    // The text as drawn: whole, or elided when even the smallest size is too wide.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int fSmallest;
};
