/*
 * Turns a map of video parameters into an ordered list of name and value strings, hands it to an
 * optional sink and keeps the values as one joined line. describe() converts without side effects
 * and note() adds them; a map without a positive width and height yields nothing and leaves the
 * last line as it was.
 */
#include "utils/video_params_diag.h"

VideoParamsDiag::VideoParamsDiag(QString source, Sink sink) : _source(std::move(source)), _sink(std::move(sink)) {}

namespace {
QString textOf(const QVariant& v)
{
    QString t = v.isValid() ? v.toString().trimmed() : QString();
    // Missing and blank values share one mark, so no field is ever empty.
    if (t.isEmpty())
        return QStringLiteral("-");
    t.replace(u' ', u'_');
    return t;
}
} // namespace

std::optional<VideoParamsDiag::Description> VideoParamsDiag::describe(const QVariantMap& p, const QString& rung, const QString& source)
{
    const qint64 w = p.value("w").toLongLong();
    const qint64 h = p.value("h").toLongLong();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const QString pix = p.value("pixelformat").toString().toLower();
    const QString hwpix = p.value("hw-pixelformat").toString().toLower();
    const QString gamma = p.value("gamma").toString().toLower();
    const QVariant peak = p.value("sig-peak");
    bool peakOk = false;
    // peakOk tells a real number from text that does not convert: 4.926 is shown as "4.9", a
    // failed conversion as "-".
    const double peakValue = peak.toDouble(&peakOk);
    const bool hdr = gamma.contains("pq") || gamma.contains("st2084") || gamma.contains("hlg") || gamma.contains("arib");
    // Either format can reveal the depth: a hardware format of "p010" sets the flag whatever
    // pixelformat says.
    const bool bit10 = pix.contains("10") || hwpix.contains("p010") || hwpix.contains("10");
    return Description{
        {"src", textOf(source)},
        {"rung", textOf(rung)},
        {"w", QString::number(w)},
        {"h", QString::number(h)},
        {"pix", textOf(p.value("pixelformat"))},
        {"hwpix", textOf(p.value("hw-pixelformat"))},
        {"matrix", textOf(p.value("colormatrix"))},
        {"levels", textOf(p.value("colorlevels"))},
        {"prim", textOf(p.value("primaries"))},
        {"gamma", textOf(p.value("gamma"))},
        {"sig_peak", peak.isValid() && peakOk ? QString::number(peakValue, 'f', 1) : QStringLiteral("-")},
        {"hdr_hint", hdr ? "true" : "false"},
        {"bit10", bit10 ? "true" : "false"},
    };
}

void VideoParamsDiag::note(const QVariantMap& params, const QString& rung)
{
    const auto d = describe(params, rung, _source);
    if (!d)
        return;
    if (_sink)
        _sink(*d);
    QStringList values;
    for (const auto& [k, v] : *d)
        values << v;
    _last = values.join(u'|');
}
