// Renders the line chart and the bar meter with typical data into PNG files:
//   widget_screenshots <output folder>   (writes chart.png and vumeter.png)
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <cstdio>

#include "widget_samples.h"

namespace {
// Renders into a white-filled image and writes it. It reports the failing path on stderr, or
// prints the written path on success.
bool Save(QWidget& widget, const QString& fileName) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    if (!image.save(fileName)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
        return false;
    }
    std::printf("%s\n", qPrintable(fileName));
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is built, so this must come first; without it the
    // program would need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication is built, since its constructor removes Qt's own options from
    // argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDir dir(QString::fromLocal8Bit(argv[1]));

    TChart chart;
    SetUpSampleChart(chart, 900, 500);
    TVUMeter meter;
    SetUpSampleMeter(meter);
    // && stops at the first failure, so the meter is not written if the chart fails. The exit code
    // is 0 on success, 1 on a write failure and 2 on bad usage.
    const bool ok = Save(chart, dir.filePath(QStringLiteral("chart.png"))) &&
                    Save(meter, dir.filePath(QStringLiteral("vumeter.png")));
    return ok ? 0 : 1;
}
