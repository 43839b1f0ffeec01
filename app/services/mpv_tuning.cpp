#include "services/mpv_tuning.h"

int MpvTuning::cacheSecs(bool uhd) { return uhd ? 12 : 8; }
qint64 MpvTuning::demuxerMaxBytes(bool uhd) { return uhd ? 41943040 : 25165824; }
int MpvTuning::readaheadSecs(bool uhd) { return uhd ? 5 : 3; }
QString MpvTuning::hwdec() { return QStringLiteral("auto-copy-safe"); }

MpvTuning::PropertyList MpvTuning::streamProperties(bool live, bool uhd, const QString& hlsBitrate)
{
    PropertyList p = {
        {"cache", "yes"},
        {"cache-secs", QString::number(cacheSecs(uhd))},
        {"demuxer-max-bytes", QString::number(demuxerMaxBytes(uhd))},
        {"demuxer-readahead-secs", QString::number(readaheadSecs(uhd))},
        {"demuxer-lavf-analyzeduration", "0.5"},
        {"demuxer-lavf-probesize", "500000"},
        {"cache-pause", "no"},
        {"cache-pause-initial", "no"},
        {"demuxer-cache-wait", "no"},
        // The engine layer adds its protocol list to this map.
        {"demuxer-lavf-o", "fflags=+discardcorrupt"},
        {"hls-bitrate", hlsBitrate},
        {"network-timeout", "5"},
        // (libmpv 0.35 has no "tcp-nodelay" and no "hls-forward-for"; a
        // property it refuses would end the player's list early.)
        {"stream-lavf-o", "reconnect=1,reconnect_streamed=1,reconnect_delay_max=1"},
        {"prefetch-playlist", "yes"},
        {"force-seekable", "yes"},
        {"hr-seek", "yes"},
        {"video-sync", "audio"},
        {"interpolation", "no"},
    };
    if (live) {
        p.append(qMakePair(QStringLiteral("video-latency-hacks"), QStringLiteral("yes")));
        p.append(qMakePair(QStringLiteral("framedrop"), QStringLiteral("decoder")));
    }
    p.append({"hwdec", hwdec()});
    p.append(qMakePair(QStringLiteral("hwdec-codecs"), QStringLiteral("h264,hevc,vp9,av1")));
    p.append(qMakePair(QStringLiteral("audio-buffer"), QStringLiteral("0.3")));
    return p;
}

MpvTuning::PropertyList MpvTuning::qualityProperties()
{
    // Scalers that integrated GPUs render in real time (not set when the
    // picture is drawn by a CPU rasterizer).
    return {
        {"scale", "spline36"},
        {"cscale", "spline36"},
        {"dscale", "mitchell"},
        {"correct-downscaling", "yes"},
        {"sigmoid-upscaling", "yes"},
    };
}

MpvTuning::PropertyList MpvTuning::firstFrameProperties()
{
    // Frame threading holds back the first picture by one frame per decoder
    // thread (one per core by default); four threads still decode 1080p in
    // software and cut the channel-change time by about a tenth.
    return {{"vd-lavc-threads", "4"}};
}

MpvTuning::PropertyList MpvTuning::releaseOptions()
{
    // A stopped stream's demuxers are cancelled at once instead of being
    // given libmpv's 0.1 s to wind down: the stream is thrown away, and the
    // next engine is created only once this one is gone.
    return {{"demuxer-termination-timeout", "0"}};
}

MpvTuning::PropertyList MpvTuning::subtitleOptions()
{
    return {
        {"sub-font-size", "32"},
        {"sub-color", "#FFFFFFFF"},
        {"sub-back-color", "#AA000000"},
        {"sub-border-size", "0"},
        {"sub-shadow-offset", "4"},
        {"sub-spacing", "0"},
        {"sub-bold", "no"},
        {"sub-align-x", "center"},
        {"sub-align-y", "bottom"},
        {"sub-margin-y", "36"},
    };
}
