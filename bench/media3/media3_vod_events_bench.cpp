// Reading native VOD events: a full track set (24 tracks of each kind with
// labels to clean), a position event and a long subtitle cue.

#include "media3/media3_vod_events.h"

#include <benchmark/benchmark.h>

namespace {

// Times two conversions, from a QVariant event to its parsed form and from raw cue text to cleaned
// text. The inputs are built before the measuring loops, so a pass holds only the call to
// parseMedia3VodEvent or media3Cue and the destruction of its result. The results go through
// DoNotOptimize, because nothing else uses them and the compiler could otherwise drop the work.
QVariantMap vodTracksEvent()
{
    QVariantList video;
    QVariantList audio;
    QVariantList text;
    for (int i = 0; i < 24; ++i) {
        // The values step down with i but stay positive: the last track, i = 23, is 1080 wide, 780
        // high and has a bitrate of 4,500,000. From i = 32 on, width and bitrate would be zero or
        // negative.
        video.append(QVariantMap{{QStringLiteral("group"), 0}, {QStringLiteral("index"), i},
                                 {QStringLiteral("width"), 3840 - i * 120}, {QStringLiteral("height"), 2160 - i * 60},
                                 {QStringLiteral("frameRate"), 23.976}, {QStringLiteral("mime"), QStringLiteral("video/hevc")},
                                 {QStringLiteral("selected"), i == 0}, {QStringLiteral("hwCapable"), true},
                                 {QStringLiteral("bitrate"), 16000000 - i * 500000}, {QStringLiteral("codecs"), QStringLiteral("hvc1.2.4.L153")}});
        // Video tracks share group 0 and differ by index, while audio tracks take groups 1 to 24
        // with index 0. The label carries outer spaces, a double space and an invisible
        // left-to-right mark (U+200E), so cleaning has something to remove.
        audio.append(QVariantMap{{QStringLiteral("group"), 1 + i}, {QStringLiteral("index"), 0},
                                 {QStringLiteral("id"), QStringLiteral("1/%1 audio").arg(i)}, {QStringLiteral("selected"), i == 0},
                                 {QStringLiteral("supported"), true}, {QStringLiteral("mime"), QStringLiteral("audio/eac3")},
                                 {QStringLiteral("language"), QStringLiteral("en")},
                                 {QStringLiteral("label"), QString::fromUtf16(u"  English \u200E Dolby Digital Plus 5.1  Surround ")},
                                 {QStringLiteral("channels"), 6}, {QStringLiteral("default"), i == 0}, {QStringLiteral("sampleRate"), 48000}});
        // Groups 30 to 53 stay clear of the audio groups. The label is wrapped in a right-to-left
        // embedding (U+202B) and its closing mark (U+202C). Every fourth track is a bitmap one, 6
        // of the 24.
        text.append(QVariantMap{{QStringLiteral("group"), 30 + i}, {QStringLiteral("index"), 0},
                                {QStringLiteral("id"), QStringLiteral("3/%1").arg(i)}, {QStringLiteral("supported"), true},
                                {QStringLiteral("language"), QStringLiteral("ar")},
                                {QStringLiteral("label"), QString::fromUtf16(u"\u202B\u0627\u0644\u0639\u0631\u0628\u064A\u0629 SDH\u202C")},
                                {QStringLiteral("forced"), false}, {QStringLiteral("bitmap"), i % 4 == 0}});
    }
    return QVariantMap{{QStringLiteral("type"), QStringLiteral("tracks")}, {QStringLiteral("sessionId"), 1},
                       {QStringLiteral("openId"), 3}, {QStringLiteral("rev"), 5}, {QStringLiteral("video"), video},
                       {QStringLiteral("audio"), audio}, {QStringLiteral("text"), text}};
}

void BM_ParseVodTracks24PerKind(benchmark::State& state)
{
    const QVariant raw = vodTracksEvent();
    for (auto _ : state) {
        auto e = parseMedia3VodEvent(raw);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_ParseVodTracks24PerKind)->Unit(benchmark::kMicrosecond);

void BM_ParseVodPosition(benchmark::State& state)
{
    // A flat map of twelve scalar entries without nested lists, so its time set against the track
    // event shows what the lists cost.
    const QVariant raw = QVariantMap{
        {QStringLiteral("type"), QStringLiteral("position")}, {QStringLiteral("sessionId"), 1}, {QStringLiteral("openId"), 3},
        {QStringLiteral("positionMs"), 1234567}, {QStringLiteral("durationMs"), 7200000}, {QStringLiteral("bufferedMs"), 30000},
        {QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("seekable"), true},
        {QStringLiteral("playWhenReady"), true}, {QStringLiteral("isPlaying"), true}, {QStringLiteral("speed"), 1.0},
        {QStringLiteral("tMs"), 99999}};
    for (auto _ : state) {
        auto e = parseMedia3VodEvent(raw);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_ParseVodPosition)->Unit(benchmark::kMicrosecond);

void BM_CleanLongCue(benchmark::State& state)
{
    // Ends up as 1,270 characters in 40 lines, each with leading spaces, an italic tag pair and a
    // CRLF ending, the last line included.
    QString cue;
    for (int i = 0; i < 40; ++i)
        cue += QStringLiteral("  <i>Line %1</i> of a long cue\r\n").arg(i);
    for (auto _ : state) {
        auto text = media3Cue(cue);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_CleanLongCue)->Unit(benchmark::kMicrosecond);

} // namespace
