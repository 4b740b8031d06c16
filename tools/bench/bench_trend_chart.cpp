// The trend chart drawing 10,000 samples (a noisy sine, a few readings missing) into
// an 800 x 300 picture, as often as asked; prints the mean and the slowest time per
// draw. The goal: under 16 ms, one frame at 60 Hz.
//
//   bench_trend_chart [draws]     (default 200; runs offscreen)

#include "assistant/TrendChart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int draws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    constexpr int kSamples = 10000;

    TrendChart chart;
    chart.setWindow(kSamples / 10.0); // ten samples a second, all in the window
    for (int i = 0; i < kSamples; ++i) {
        const double t = i / 10.0;
        const double value = i % 997 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                          : 20 + 5 * std::sin(t / 30) + 0.2 * std::sin(t * 7.3);
        chart.append(t, value);
    }
    QImage image(800, 300, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < draws; ++i) {
        QPainter painter(&image);
        const auto start = std::chrono::steady_clock::now();
        chart.paint(painter, image.rect());
        painter.end();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double sum = 0;
    for (double t : times)
        sum += t;
    std::sort(times.begin(), times.end());
    std::printf("trend chart, %d samples, 800x300: %.2f ms mean, %.2f ms median, %.2f ms slowest per draw (%d draws; goal < 16 ms)\n",
                kSamples, sum / draws, times[times.size() / 2], times.back(), draws);
    return 0;
}
