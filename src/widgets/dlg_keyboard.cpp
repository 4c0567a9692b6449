/*
 * TTouchKeyboard lays out non-focusable buttons whose clicks call Press, which edits whatever
 * QLineEdit SetEdit gave it. TDlgKeyboard wraps the keypad in an on-top tool window and hands it
 * the off-screen TouchEdit. Through TouchEditChange it mirrors TouchEdit's text and caret into the
 * target. SetTarget copies the other way, with fFilling set so the copy does not echo back.
 * TSavePos runs FormShow and restores bounds on each show. Closing clears the target and emits
 * closed, and WA_DeleteOnClose then destroys the window.
 */
#include "widgets/dlg_keyboard.h"

#include "store/app_state.h"
#include "widgets/save_pos.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kCream(255, 251, 240);

const char* const kKeyStyle =
    "QToolButton { color: white; font: bold 22px 'Arial'; border: 1px solid #502050; border-radius: 5px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #d02828, stop:1 #2838c8); }"
    "QToolButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2838c8, stop:1 #d02828); }";

}  // namespace

// --- Keypad --------------------------------------------------------------------------------

TTouchKeyboard::TTouchKeyboard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TouchKeyboard"));
    setStyleSheet(QString::fromLatin1(kKeyStyle));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(4);
    // This is the default locale's separator, for example "," in a German locale. It serves as
    // both the key and the caption, so the target receives exactly that character.
    const QString decimal = QLocale().decimalPoint();
    struct KeyPlace {
        QString key, caption;
        int row, column, rowSpan, columnSpan;
    };
    // The grid has four rows and five columns. The two caret keys each span two rows in column 4,
    // and "0" and the separator each span two columns in the bottom row, so all twenty cells are
    // filled.
    const KeyPlace keys[] = {
        {"7", "7", 0, 0, 1, 1},         {"8", "8", 0, 1, 1, 1},         {"9", "9", 0, 2, 1, 1},
        {"Back", "\u232B", 0, 3, 1, 1}, {"Left", "\u25C0", 0, 4, 2, 1}, {"4", "4", 1, 0, 1, 1},
        {"5", "5", 1, 1, 1, 1},         {"6", "6", 1, 2, 1, 1},         {"Clear", "C", 1, 3, 1, 1},
        {"1", "1", 2, 0, 1, 1},         {"2", "2", 2, 1, 1, 1},         {"3", "3", 2, 2, 1, 1},
        {"-", "\u2212", 2, 3, 1, 1},    {"Right", "\u25B6", 2, 4, 2, 1}, {"0", "0", 3, 0, 1, 2},
        {decimal, decimal, 3, 2, 1, 2},
    };
    for (const KeyPlace& k : keys) {
        auto* b = new QToolButton(this);
        // The "key" property is what Key() and Press use, because a caption can differ from its
        // key (Back, "-" and the caret keys show symbols).
        b->setObjectName(QStringLiteral("Key_") + k.key);
        b->setProperty("key", k.key);
        b->setText(k.caption);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Only Back, Left and Right repeat while held; digits insert once per click.
        b->setAutoRepeat(k.key == QLatin1String("Back") || k.key == QLatin1String("Left") ||
                         k.key == QLatin1String("Right"));
        // The key is copied into the lambda, because k refers to the local array, which ends with
        // the constructor.
        const QString key = k.key;
        connect(b, &QToolButton::clicked, this, [this, key] { Press(key); });
        grid->addWidget(b, k.row, k.column, k.rowSpan, k.columnSpan);
    }
}

QToolButton* TTouchKeyboard::Key(const QString& key) const {
    // findChildren searches all descendants; the first button whose "key" property matches wins.
    for (QToolButton* b : findChildren<QToolButton*>())
        if (b->property("key").toString() == key) return b;
    return nullptr;
}

void TTouchKeyboard::Press(const QString& key) {
    // fEdit is a QPointer, so after its edit field is deleted it reads null and keys do nothing.
    if (!fEdit) return;
    // Named keys are checked first; any other key is inserted as text at the caret. The false
    // argument moves the caret without extending a selection.
    if (key == QLatin1String("Back"))
        fEdit->backspace();
    else if (key == QLatin1String("Clear"))
        fEdit->clear();
    else if (key == QLatin1String("Left"))
        fEdit->cursorBackward(false);
    else if (key == QLatin1String("Right"))
        fEdit->cursorForward(false);
    else
        fEdit->insert(key);
}

void TTouchKeyboard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The cream fill shows through the grid's margins and spacing between the buttons.
    p.fillRect(rect(), kCream);
}

// --- Keypad window ----------------------------------------------------------------------

TDlgKeyboard::TDlgKeyboard(const AppState& state, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus), fState(state) {
    setObjectName(QStringLiteral("DlgKeyboard"));
    // Closing deletes the window, and the destructor below then deletes SavePos1.
    setAttribute(Qt::WA_DeleteOnClose);
    // Together with WindowDoesNotAcceptFocus, showing the keypad leaves the focus in the window
    // the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Tastatur"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    TouchKeyboard = new TTouchKeyboard(this);
    v->addWidget(TouchKeyboard);
    // Outside the visible area: it only holds the text the keys edit.
    TouchEdit = new QLineEdit(this);
    TouchEdit->setObjectName(QStringLiteral("TouchEdit"));
    TouchEdit->setGeometry(-30, -30, 7, 21);
    TouchKeyboard->SetEdit(TouchEdit);
    // Both text and caret changes are mirrored, so Left and Right also move the target's caret.
    connect(TouchEdit, &QLineEdit::textChanged, this, [this] { TouchEditChange(); });
    connect(TouchEdit, &QLineEdit::cursorPositionChanged, this, [this] { TouchEditChange(); });
    // This is only the initial place: TSavePos moves and resizes the window on each show, from the
    // stored bounds or its own defaults.
    move(860, 519);
    resize(LaidOutWidth, LaidOutHeight);
    // TSavePos is parented to this window and filters its show events; FormShow runs as the show
    // handler before the bounds are applied.
    SavePos1 = new TSavePos(this, [this] { FormShow(); });
}

TDlgKeyboard::~TDlgKeyboard() {
    // The position is written while the window still exists as a whole.
    delete SavePos1;
    SavePos1 = nullptr;
}

void TDlgKeyboard::SetLanguage(int language) {
    // Any value other than 2 gives the German title.
    setWindowTitle(language == 2 ? QStringLiteral("Keyboard") : QStringLiteral("Tastatur"));
}

void TDlgKeyboard::FormShow() { SetLanguage(fState.CurrentLanguage); }

void TDlgKeyboard::SetTarget(QLineEdit* target) {
    fTarget = target;
    // While fFilling is set, the signals that setText and setCursorPosition emit reach
    // TouchEditChange and return at once, so the target is not written back. A null target empties
    // TouchEdit.
    fFilling = true;
    TouchEdit->setText(target ? target->text() : QString());
    if (target) TouchEdit->setCursorPosition(target->cursorPosition());
    fFilling = false;
}

void TDlgKeyboard::TouchEditChange() {
    // For a read-only or disabled target, the keys still change TouchEdit, but the target does
    // not; the two stay apart until the next SetTarget.
    if (fFilling || !fTarget || fTarget->isReadOnly() || !fTarget->isEnabled()) return;
    // setText is skipped when only the caret moved, because setText puts the target's caret at the
    // end and emits its change signals.
    if (fTarget->text() != TouchEdit->text()) fTarget->setText(TouchEdit->text());
    fTarget->setCursorPosition(TouchEdit->cursorPosition());
}

void TDlgKeyboard::MoveOntoScreen() {
    // The screen is chosen under the frame's centre, then the widget's own screen, then the
    // primary screen; with none the window stays put.
    QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen) screen = this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect r = frameGeometry();
    // Right and bottom are clamped first and top and left last, so a frame larger than the area
    // ends at its top-left corner. For example, a 600-wide frame in an area 0..499 is first moved
    // to left -100, then to 0.
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.top() < area.top()) r.moveTop(area.top());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.topLeft() != frameGeometry().topLeft()) move(r.topLeft());
}

void TDlgKeyboard::closeEvent(QCloseEvent* event) {
    // Clearing the target empties TouchEdit under fFilling, so the old target is not written.
    // closed is emitted while the window still exists.
    SetTarget(nullptr);
    event->accept();
    Q_EMIT closed();
}
