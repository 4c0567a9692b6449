// Renders the interface dialog, the register test dialog, the information window and the
// on-screen keypad over the settings page into PNG files:
//   aux_screenshots <output folder>
// (writes port_dialog.png, register_dialog.png, info.png and keypad.png). Settings go to a
// temporary folder; the simulator's ports are in the port list.
#include "app/main_window.h"
#include "store/settings.h"
#include "device/connection.h"
#include "link/comport.h"
#include "ui/dialogs/dialog_comport.h"
#include "ui/dialogs/network_port_entry.h"
#include "ui/dialogs/dialog_modbus.h"
#include "sim/sim_ports.h"
#include "widgets/dlg_info.h"
#include "widgets/dlg_keyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
// Prints the written path on stdout, or an error on stderr. Returns the result so main can fold it
// into its exit status.
bool Save(const QImage& image, const QString& fileName) {
    if (!image.save(fileName)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
        return false;
    }
    std::printf("%s\n", qPrintable(fileName));
    return true;
}

// processEvents lets the pending show, layout and paint events run before the widget is grabbed.
QImage Render(QWidget& w) {
    w.show();
    QApplication::processEvents();
    return w.grab().toImage();
}
}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller set one, so no display is needed; this must
    // happen before QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    // Set before QApplication and before any settings call, so the settings written below land in
    // the temporary folder and vanish with it.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    // Exit code 2 is for wrong usage and 1 for a failed image, so callers can tell them apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    RegisterSimulatorPorts();
    // Stores the port name under the key that port.ReadFromIni reads further down, and remembers
    // two network entries that the dialog's port list can offer.
    SettingsWriteString("COMPort1_Port", "SIM-OPT");
    TNetworkPortEntry::Remember("COMPort1", "tcp://rs485-hall3:4001");
    TNetworkPortEntry::Remember("COMPort1", "modbus-tcp://gw-hall3:502");
    bool ok = true;

    TCOMPort port;
    port.setObjectName("COMPort1");
    port.SetOnlyCOMPort(true);
    {
        TDialogCOMPort d;
        d.COMPort = &port;
        QImage shot = Render(d);
        // With the list dropped down, as the user picks a port.
        d.ComboBox1->showPopup();
        QApplication::processEvents();
        // The dropped-down list is its own top-level window, so it is grabbed on its own and
        // pasted onto the dialog image.
        QWidget* popup = d.ComboBox1->view()->window();
        const QImage list = popup->grab().toImage();
        // In dialog coordinates, one pixel below the combo box's bottom-left corner.
        const QPoint at = d.ComboBox1->geometry().bottomLeft() + QPoint(0, 1);
        // The canvas grows when the list reaches past the dialog. Example: a 300-pixel dialog with
        // the list at y 200 and 150 high gives 358 rows, with 8 rows to spare.
        QImage canvas(shot.width(), std::max(shot.height(), at.y() + list.height() + 8), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        p.drawImage(0, 0, shot);
        // A dark grey rectangle one pixel larger on each side frames the list before the list is
        // drawn over it.
        p.fillRect(QRect(at - QPoint(1, 1), list.size() + QSize(2, 2)), Qt::darkGray);
        p.drawImage(at, list);
        p.end();
        d.ComboBox1->hidePopup();
        ok &= Save(canvas, dir.filePath("port_dialog.png"));
    }
    {
        // Loads the stored port settings into the port before the register dialog uses it.
        port.ReadFromIni();
        TDialogModbus d;
        d.COMPort = &port;
        d.show();
        d.Edit3->setText("8");
        // The image is taken after Button2Click has run with register 8 typed in.
        d.Button2Click();
        ok &= Save(Render(d), dir.filePath("register_dialog.png"));
    }

    TMainForm form;
    form.show();
    QApplication::processEvents();
    {
        TDlgInfo d(form.State());
        ok &= Save(Render(d), dir.filePath("info.png"));
    }
    // Checks CheckBox14 and sends a left-button release to Edit20; after these steps DlgKeyboard
    // must return the keypad.
    form.CheckBox14->setChecked(true);
    QLineEdit* edit = form.Connection->Edit20;
    edit->setText("1");
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), edit->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
    if (TDlgKeyboard* kb = form.DlgKeyboard()) {
        // Presses "7" on the keypad, then draws the keypad over the form grab 40 pixels in from
        // the right and bottom edges, in a one-pixel dark grey frame.
        kb->TouchKeyboard->Press("7");
        QImage shot = form.grab().toImage();
        QPainter p(&shot);
        const QPoint at(shot.width() - kb->width() - 40, shot.height() - kb->height() - 40);
        p.fillRect(QRect(at - QPoint(1, 1), kb->size() + QSize(2, 2)), Qt::darkGray);
        p.drawImage(at, kb->grab().toImage());
        p.end();
        ok &= Save(shot, dir.filePath("keypad.png"));
    } else {
        // No keypad counts as a failure, just like an image that could not be written.
        ok = false;
    }
    form.close();
    // 0 only when every image was written and the keypad appeared.
    return ok ? 0 : 1;
}
