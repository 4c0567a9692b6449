#include "widgets/save_pos.h"

#include "store/settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QSize SizeWithinScreen(const QWidget* window, const QSize& wanted) {
    const QScreen* screen = window->screen();
    if (!screen) return wanted;
    // Before the first show the frame is not known: room for a title bar and borders.
    const QSize frame(16, 48);
    return wanted.boundedTo(screen->availableGeometry().size() - frame);
}

TSavePos::TSavePos(QWidget* form, std::function<void()> onShow)
    : QObject(form), fForm(form), fOnShow(std::move(onShow)) {
    setObjectName(QStringLiteral("SavePos1"));
    if (fForm) fForm->installEventFilter(this);
}

bool TSavePos::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous show events come from the window system restoring a minimised window;
    // only the program's own show runs the start-up handler.
    if (watched == fForm && event->type() == QEvent::Show && !event->spontaneous()) OnShow();
    return QObject::eventFilter(watched, event);
}

void TSavePos::OnShow() {
    if (fOnShow) fOnShow();
    if (!fForm) return;
    const QString n = fForm->objectName();
    const int top = SettingsReadInteger(n + "Top", 100);
    const int left = SettingsReadInteger(n + "Left", 100);
    const int width = SettingsReadInteger(n + "Width", 1024);
    const int height = SettingsReadInteger(n + "Height", 768);
    const int state = SettingsReadInteger(n + "State", 0);
    fForm->move(left, top);
    fForm->resize(width, height);
    KeepOnScreen();
    fRestored = true;
    Qt::WindowStates s = fForm->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == 1) s |= Qt::WindowMinimized;
    if (state == 2) s |= Qt::WindowMaximized;
    fForm->setWindowState(s);
}

void TSavePos::KeepOnScreen() {
    // Bounds stored under another monitor layout may lie off every screen today: the
    // window goes back onto the screen it overlaps most (else the primary one), no larger
    // than that screen's free area.
    // pos() is the frame's corner, size() the client area; the frame adds its border.
    const QSize border = fForm->frameGeometry().size() - fForm->size();
    const QRect want(fForm->pos(), fForm->size() + border);
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect overlap = screen->availableGeometry() & want;
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    if (!best) best = QGuiApplication::primaryScreen();
    if (!best) return;
    const QRect avail = best->availableGeometry();
    const QSize frame = want.size().boundedTo(avail.size());
    const int x = qBound(avail.left(), want.x(), avail.right() + 1 - frame.width());
    const int y = qBound(avail.top(), want.y(), avail.bottom() + 1 - frame.height());
    if (frame != want.size()) fForm->resize(frame - border);
    if (QPoint(x, y) != want.topLeft()) fForm->move(x, y);
}

TSavePos::~TSavePos() {
    // Bounds are written only for a window whose stored bounds were read and applied.
    if (!fForm || !fRestored) return;
    const QString n = fForm->objectName();
    const Qt::WindowStates ws = fForm->windowState();
    const int state = ws & Qt::WindowMinimized ? 1 : ws & Qt::WindowMaximized ? 2 : 0;
    SettingsWriteInteger(n + "State", state);
    // A maximised or minimised window keeps the bounds of its last normal close.
    if (state != 0) return;
    SettingsWriteInteger(n + "Top", fForm->y());
    SettingsWriteInteger(n + "Left", fForm->x());
    SettingsWriteInteger(n + "Width", fForm->width());
    SettingsWriteInteger(n + "Height", fForm->height());
}
