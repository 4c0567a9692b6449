#pragma once
// The large display: the live value in seven-segment digits, green on black, in a window
// that a double click turns into full screen and back.

#include <QRect>
#include <QWidget>

class QLabel;

class TDlgBigScreen : public QWidget {
    Q_OBJECT
public:
    explicit TDlgBigScreen(QWidget* owner);
    // The value text; the label keeps its right edge until the next resize centres it.
    void SetValueText(const QString& text);
    bool IsFullScreen() const { return fFullScreen; }

    void FormResize();
    void Label1DblClick();
    void FormDblClick() { Label1DblClick(); }

    QLabel* Label1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool fFullScreen = false;
    QRect fSaved;
};
