#pragma once
// Remembers a window's position, size and state in the settings file under the window's
// object name ("MainFormTop", "MainFormLeft", ...): restored each time the window is shown,
// written when the component is destroyed with its window. A window whose stored place lies
// off the screens of today is moved back onto the available screen area.

#include <QObject>
#include <QSize>
#include <functional>

class QWidget;

// A window's first size: wanted, but with its frame no larger than the free area of the
// screen it shows on (at 800 x 600 the right-hand buttons would lie off the screen).
QSize SizeWithinScreen(const QWidget* window, const QSize& wanted);

class TSavePos : public QObject {
    Q_OBJECT
public:
    // onShow runs first on every show (the form's own show handler), then the bounds are restored.
    TSavePos(QWidget* form, std::function<void()> onShow);
    ~TSavePos() override;
    void OnShow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KeepOnScreen();
    QWidget* fForm;
    bool fRestored = false;
    std::function<void()> fOnShow;
};
