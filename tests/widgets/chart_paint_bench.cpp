// Benchmark: one full paint of a 50-value chart at 900 x 500 pixels into an image.
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include "widget_samples.h"

static void BM_ChartFullPaint(benchmark::State& state) {
    TChart chart;
    SetUpSampleChart(chart, 900, 500);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ChartFullPaint)->Unit(benchmark::kMicrosecond);

// The same with a new value appended before each paint, as in the live display.
static void BM_ChartAppendAndPaint(benchmark::State& state) {
    TChart chart;
    SetUpSampleChart(chart, 900, 500);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    int i = 50;
    for (auto _ : state) {
        chart.AddData(SampleDistance(i++));
        chart.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ChartAppendAndPaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
