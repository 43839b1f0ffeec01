/*
 * Builds short diagnostic texts from a restricted character set. line reduces each field to a
 * capped number or a fixed code, joins them as key=value pairs and passes the result through
 * sanitize; wedgeDetail puts a prefix before such a line and sanitizes again with a larger limit.
 * Absent values are written as "na" or "-", so the fields keep their places.
 */
#include "utils/player_diag.h"

#include <QHash>

#include <cmath>

namespace {
bool plainChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
}

// The text with every character outside [A-Za-z0-9._-] made '_'.
QString plainOnly(QString text)
{
    for (QChar& c : text)
        if (!plainChar(c))
            c = u'_';
    return text;
}

// A negative value counts as absent, and a large one is capped: 120000 with a limit of 99999
// prints 99999.
QString number(std::optional<qint64> v, qint64 limit)
{
    if (!v || *v < 0)
        return QStringLiteral("na");
    return QString::number(std::min(*v, limit));
}
} // namespace

QString PlayerDiag::token(const std::optional<QString>& text, int max)
{
    if (!text || text->isEmpty())
        return QStringLiteral("-");
    return plainOnly(*text).left(max);
}

QString PlayerDiag::urlForm(const QString& url)
{
    // The search covers the whole address, query included. ".m3u8" is tested first, so an address
    // holding both marks counts as m3u8.
    const QString lower = url.toLower();
    if (lower.contains(QLatin1String(".m3u8")))
        return QStringLiteral("m3u8");
    if (lower.contains(QLatin1String(".ts")))
        return QStringLiteral("ts");
    return QStringLiteral("other");
}

QString PlayerDiag::reasonCode(const QString& reason)
{
    const QString r = reason.trimmed();
    if (r.isEmpty())
        return QStringLiteral("st");
    // A prefix test, so text after the code does not matter; the table below needs the exact,
    // case-sensitive word.
    if (r.startsWith(QLatin1String("open-failed")))
        return QStringLiteral("of");
    static const QHash<QString, QString> codes = {
        {"live-eof", "le"},       {"live-stall", "ls"},     {"buffer-stall", "bs"},   {"no-first-frame", "nf"},
        {"decode-exhausted", "de"}, {"bg-return", "br"},    {"go-live", "gl"},        {"open-timeout", "oe"},
        {"slot-held", "sh"},      {"rung-slot", "rs"},      {"props-timeout", "pt"},  {"setup-deadline", "sd"},
        {"stop-timeout", "so"},   {"dispose-timeout", "dt"}, {"lock-held", "lh"},
    };
    return codes.value(r, QStringLiteral("xx"));
}

QString PlayerDiag::sanitize(const QString& text, int limit)
{
    static const QString extra = QStringLiteral("=<>:_ .|\u00B7/-");
    QString out = text;
    for (QChar& c : out)
        if (!plainChar(c) && !extra.contains(c))
            c = u'_';
    out.replace(QLatin1String("://"), QLatin1String(":_/"));
    return out.left(limit);
}

QString PlayerDiag::line(const PlayerDiagLine& in)
{
    QString ahead = QStringLiteral("na");
    // NaN compares false with both bounds, so clamp could not contain it; infinity ends at 999.9.
    if (in.bufferedAheadSecs && !std::isnan(*in.bufferedAheadSecs))
        ahead = QString::number(std::clamp(*in.bufferedAheadSecs, 0.0, 999.9), 'f', 1);
    const QString u = in.urlForm == QLatin1String("m3u8") || in.urlForm == QLatin1String("ts") ? in.urlForm : QStringLiteral("other");
    const QString g = in.rung == QLatin1String("embed") ? QStringLiteral("embed")
        : in.rung == QLatin1String("copyBack")          ? QStringLiteral("copy")
        : in.rung == QLatin1String("software")          ? QStringLiteral("soft")
                                                        : QStringLiteral("xx");
    auto opt = [](std::optional<int> v) { return v ? std::optional<qint64>(*v) : std::nullopt; };
    const QString text = QStringLiteral("n=") + number(opt(in.recoveries), 99999) + QStringLiteral(" r=") + reasonCode(in.lastReason)
        + QStringLiteral(" s=") + number(opt(in.retryStep), 99) + QStringLiteral(" u=") + u + QStringLiteral(" g=") + g
        + QStringLiteral(" ahead=") + ahead + QStringLiteral(" stop=") + number(in.lastStopMs, 99999)
        + QStringLiteral(" open=") + number(in.lastOpenMs, 99999) + QStringLiteral(" up=") + number(in.upSecs, 999999)
        + QStringLiteral(" rss=na");
    // With every field at its widest the text has 84 characters, so this limit does not cut it.
    return sanitize(text, 120);
}

QString PlayerDiag::wedgeDetail(const QString& line, const QString& reason)
{
    // The reason is cleaned more strictly than the rest, so its spaces, colons and '=' become '_'
    // and it stays one word. A very long reason pushes the end of the line past the limit.
    return sanitize(QStringLiteral("W:") + plainOnly(reason) + QStringLiteral(" S10|O15|L2|P8|D30 \u00B7 ") + line, 160);
}
