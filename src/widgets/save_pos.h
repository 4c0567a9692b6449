#pragma once
// Remembers a window's position, size and state in the settings file under the window's
// object name ("MainFormTop", "MainFormLeft", ...): restored each time the window is shown,
// written when the component is destroyed with its window. A window whose stored place lies
// off the screens of today is moved back onto the available screen area.

#include <QObject>
#include <functional>

class QWidget;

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
