// The native player kit's per-frame work: one scrub step of a held key
// followed by a repaint of the seek bar (at 60 steps a second a frame has
// 16 ms; the budget here is 1 ms), and the cutting of a full 480-unit cue
// into subtitle lines with their directions.

#include "media3/media3_subtitles.h"
#include "widgets/player_controls/seek_bar_controller.h"
#include "widgets/player_controls/seek_bar_painter.h"

#include "utils/clock.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void BM_SeekBarScrubStepAndPaint(benchmark::State& state)
{
    ManualClock clock;
    SeekBarController bar;
    bar.setClock(&clock);
    bar.setCanSeek(true);
    bar.setProgress(3'600'000, 7'200'000, 120'000);
    SeekBarPainter painter;
    painter.setController(&bar);
    painter.setBarFocused(true);
    painter.setScreenWidth(1920);
    painter.setSize(QSizeF(1680, 44));
    QImage target(1680, 44, QImage::Format_ARGB32_Premultiplied);
    bar.scrubStep(1, false);
    int direction = 1;
    for (auto _ : state) {
        clock.advance(16);
        bar.scrubStep(direction, true);
        if (bar.targetMs() <= 0 || bar.targetMs() >= bar.durationMs())
            direction = -direction;
        target.fill(Qt::transparent);
        QPainter p(&target);
        painter.paint(&p);
    }
    bar.dropScrub();
}
BENCHMARK(BM_SeekBarScrubStepAndPaint)->Unit(benchmark::kMicrosecond);

void BM_SubtitleLinesOf480UnitCue(benchmark::State& state)
{
    QString cue;
    while (cue.size() < 480)
        cue += QString::fromUtf8("  \u200Fمرحبا بكم في العرض 12 \n Welcome to the show 😀 \n");
    cue.truncate(480);
    for (auto _ : state) {
        const QStringList lines = SubtitleText::lines(cue);
        bool rtl = false;
        for (const QString& l : lines)
            rtl ^= SubtitleText::isRtlLine(l);
        benchmark::DoNotOptimize(rtl);
    }
}
BENCHMARK(BM_SubtitleLinesOf480UnitCue)->Unit(benchmark::kMicrosecond);

} // namespace
