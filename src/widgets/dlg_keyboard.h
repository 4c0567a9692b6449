#pragma once
// The on-screen keypad: a numeric touch keypad in a small window that stays on top. The keys
// edit TouchEdit, an edit field outside the visible area; every change is mirrored into the
// target, the edit field of the main window the user clicked into.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;
class TSavePos;
struct AppState;

// Keys: the digits, minus, the decimal separator, backspace, clear and the caret keys. They
// never take the focus, so the window they edit stays where the user works.
class TTouchKeyboard : public QWidget {
    Q_OBJECT
public:
    explicit TTouchKeyboard(QWidget* parent = nullptr);
    // The edit field the keys act on.
    void SetEdit(QLineEdit* edit) { fEdit = edit; }
    // What a key does: "0".."9", "-", the decimal separator, "Back", "Clear", "Left", "Right".
    void Press(const QString& key);
    // The key button of a key name, or null.
    QToolButton* Key(const QString& key) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QLineEdit> fEdit;
};

class TDlgKeyboard : public QWidget {
    Q_OBJECT
public:
    // The size the window is laid out with.
    static constexpr int LaidOutWidth = 550;
    static constexpr int LaidOutHeight = 180;

    TDlgKeyboard(const AppState& state, QWidget* owner);
    ~TDlgKeyboard() override;

    void SetLanguage(int language);
    void FormShow();
    // The edit field the keypad writes into; null for none. TouchEdit takes its text and
    // caret position.
    void SetTarget(QLineEdit* target);
    QLineEdit* Target() const { return fTarget; }
    // Copies TouchEdit's text and caret into the target.
    void TouchEditChange();
    // Moves the window back inside the available area of its screen.
    void MoveOntoScreen();

    TTouchKeyboard* TouchKeyboard;
    QLineEdit* TouchEdit;
    TSavePos* SavePos1;

Q_SIGNALS:
    // The window was closed (in any way) and is about to be destroyed.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const AppState& fState;
    QPointer<QLineEdit> fTarget;
    bool fFilling = false;
};
