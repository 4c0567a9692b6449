// Renders every page of the main window at a given window size into PNG files, to check
// the layout at small screens:
//   window_screenshots <output folder> [width height]   (default 800 600)
// Runs in service mode on the OPT simulator port, with a private settings folder.
#include "app/main_window.h"
#include "store/settings.h"
#include "sim/sim_ports.h"
#include "ui/panel.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s <output folder> [width height]\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const int width = argc == 4 ? std::atoi(argv[2]) : 800;
    const int height = argc == 4 ? std::atoi(argv[3]) : 600;

    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    RegisterSimulatorPorts();
    SettingsWriteString("COMPort1_Port", "SIM-OPT");
    SettingsWriteInteger("COMPort1_ID", 1);
    SettingsWriteInteger("MainFormWidth", width);
    SettingsWriteInteger("MainFormHeight", height);

    TMainForm form({QStringLiteral("/EXPRT")});
    form.show();
    QApplication::processEvents();
    form.resize(width, height);
    QApplication::processEvents();

    bool ok = true;
    auto save = [&](int page) {
        // Through the navigation column where a panel opens the page, as a user would.
        bool shown = false;
        for (TPanel* panel : {form.Panel3, form.Panel4, form.Panel5, form.Panel6, form.Panel7, form.Panel10}) {
            if (panel->isVisibleTo(&form) && form.PageOfPanel(panel) == page) {
                form.PanelMouseEnter(panel);
                form.PanelClick(panel);
                shown = true;
                break;
            }
        }
        if (!shown) form.PageControl->setCurrentIndex(page);
        QApplication::processEvents();
        const QString name = QStringLiteral("%1-%2x%3.png")
                                 .arg(form.Pages[page] ? form.Pages[page]->objectName() : QString::number(page))
                                 .arg(width)
                                 .arg(height);
        const QString path = out.filePath(name);
        if (!form.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    };
    save(0);
    // Each family's pages through its service button (no device needed to show them).
    const struct {
        QPushButton* button;
        int first, last;
    } families[] = {{form.Button20, 1, 5}, {form.Button21, 6, 7}, {form.Button25, 8, 12}, {form.Button46, 13, 16}};
    for (const auto& f : families) {
        f.button->click();
        QApplication::processEvents();
        for (int p = f.first; p <= f.last; ++p) save(p);
    }
    form.close();
    return ok ? 0 : 1;
}
