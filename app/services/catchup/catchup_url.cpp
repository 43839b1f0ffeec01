/*
 * Turns a live stream URL or separate login parts into credentials, and credentials plus programme
 * times into a time-shift URL. The two sources differ in `preEncoded`, which later tells
 * queryValue() and pathValue() whether the login is already percent-encoded. Input that does not
 * fit yields no value instead of a partial URL.
 */
#include "services/catchup/catchup_url.h"

#include "services/prepared/strict_utf8.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

// For example 3,580 s is 3.98 steps and becomes 3,600; 450 becomes 900 and -450 becomes -900.
qint64 quantizeOffsetSec(qint64 seconds)
{
    const double steps = std::round(static_cast<double>(seconds) / 900.0); // std::round: halves away from zero
    const qint64 q = static_cast<qint64>(steps) * 900;
    return std::clamp<qint64>(q, -50'400, 50'400);
}

QString catchupFormName(CatchupForm form) { return form == CatchupForm::query ? QStringLiteral("query") : QStringLiteral("path"); }

std::optional<CatchupForm> catchupFormFromName(const QString& name)
{
    if (name == QLatin1String("path"))
        return CatchupForm::path;
    if (name == QLatin1String("query"))
        return CatchupForm::query;
    return std::nullopt;
}

namespace {
const QRegularExpression& liveUrlRe()
{
    static const QRegularExpression re(
        QStringLiteral("^([Hh][Tt][Tt][Pp][Ss]?://[^/?#]+(?:/[^?#]*?)?)/live/([^/?#]+)/([^/?#]+)/(\\d+)\\.(ts|m3u8)$"));
    return re;
}

QString stripTrailingSlashes(QString s)
{
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

// Accepts ASCII digits only, and at least one; digits of other scripts are refused.
bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Percent-decodes a URI component ("+" stays "+"); none when malformed.
std::optional<QString> decodeComponent(const QString& s)
{
    const QByteArray in = s.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // A "%" needs two hex digits after it, so "%4" and "%zz" are malformed.
        if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
            return std::nullopt;
        out += char(QByteArray::fromHex(in.mid(i + 1, 2)).at(0));
        i += 2;
    }
    // Escapes can form bytes that are not text, such as "%FF"; these count as malformed too.
    if (!isStrictUtf8(out.constData(), out.size()))
        return std::nullopt;
    return QString::fromUtf8(out);
}

// Decodes an encoded login before encoding it for the query, so "a%40b" stays "a%40b" and does not
// become "a%2540b". Text that cannot be decoded is encoded as it stands.
QString queryValue(const QString& text, bool preEncoded)
{
    QString v = text;
    if (preEncoded)
        if (auto d = decodeComponent(text))
            v = *d;
    QByteArray e = QUrl::toPercentEncoding(v);
    // A literal "+" is already "%2B" here, so the new "+" can only mean a space.
    e.replace("%20", "+");
    return QString::fromLatin1(e);
}

// An encoded login goes back into the path unchanged. Otherwise "/" is escaped too, so a login
// cannot split into two path segments.
QString pathValue(const QString& text, bool preEncoded)
{
    if (preEncoded)
        return text;
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}
} // namespace

std::optional<CatchupCreds> CatchupCreds::fromLiveUrl(const QString& url)
{
    const QRegularExpressionMatch m = liveUrlRe().match(url.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    CatchupCreds c;
    c.base = stripTrailingSlashes(m.captured(1));
    c.user = m.captured(2);
    c.password = m.captured(3);
    c.streamId = m.captured(4);
    c.ext = m.captured(5).toLower();
    c.preEncoded = true;
    if (c.base.isEmpty() || c.user.isEmpty() || c.password.isEmpty())
        return std::nullopt;
    return c;
}

// User and password are not trimmed, as spaces may belong to them. They count as unencoded, and
// the id is checked for digits only in buildTimeshiftUrl().
std::optional<CatchupCreds> CatchupCreds::fromParts(const QString& base, const QString& user, const QString& password,
                                                    const QString& streamId)
{
    CatchupCreds c;
    c.base = stripTrailingSlashes(base.trimmed());
    c.user = user;
    c.password = password;
    c.streamId = streamId.trimmed();
    c.ext = QStringLiteral("ts");
    if (c.base.isEmpty() || c.user.isEmpty() || c.password.isEmpty() || c.streamId.isEmpty())
        return std::nullopt;
    return c;
}

std::optional<CatchupCreds> CatchupCreds::forChannel(const Channel& channel, const std::optional<QString>& base,
                                                     const std::optional<QString>& user,
                                                     const std::optional<QString>& password)
{
    // The channel's own live URL wins over the separately given login.
    if (auto c = fromLiveUrl(channel.streamUrl))
        return c;
    // Without a live URL the channel id serves as the stream id, which works only when it is all
    // digits.
    if (base && user && password && allDigits(channel.id))
        return fromParts(*base, *user, *password, channel.id);
    return std::nullopt;
}

QString formatPanelStart(qint64 seconds)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const QDate d = t.date();
    const QTime tm = t.time();
    const int y = d.year();
    QString year = QString::number(std::abs(y)).rightJustified(4, QLatin1Char('0'));
    if (y < 0)
        year.prepend(QLatin1Char('-'));
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return year + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day()) + QLatin1Char(':') + two(tm.hour())
        + QLatin1Char('-') + two(tm.minute());
}

// Start is rounded down to the minute and the length up. With start 1,000,030 and stop 1,003,630,
// both past, the start becomes 1,000,020 and the 3,610 s make 61 minutes, or 63 unless `exact`.
std::optional<QString> buildTimeshiftUrl(const CatchupCreds& c, bool exact, CatchupForm form, qint64 now, qint64 offset,
                                         qint64 start, qint64 stop)
{
    static const QRegularExpression extRe(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    static const QRegularExpression schemeRe(QStringLiteral("^[Hh][Tt][Tt][Pp][Ss]?://"));
    if (c.base.isEmpty() || c.user.isEmpty() || c.password.isEmpty() || c.streamId.isEmpty() || c.ext.isEmpty())
        return std::nullopt;
    if (!allDigits(c.streamId) || !extRe.match(c.ext).hasMatch() || !schemeRe.match(c.base).hasMatch())
        return std::nullopt;
    if (!(start < stop) || start > now)
        return std::nullopt;
    // The remainder of a negative start is negative in C++; adding 60 keeps the rounding
    // downwards.
    qint64 rem = start % 60;
    if (rem < 0)
        rem += 60;
    const qint64 m0 = start - rem;
    // For a programme still on air the length ends at `now`.
    qint64 minutes = (std::min(stop, now) - m0 + 59) / 60;
    // The two extra minutes apply only to programmes that have ended.
    if (stop <= now && !exact)
        minutes += 2;
    // A programme starting right now on a full minute computes to 0 and is raised to 1; the upper
    // limit is one day.
    minutes = std::clamp<qint64>(minutes, 1, 1440);
    // Adding the offset and formatting as UTC gives the panel's local time: instant 0 with offset
    // 3,600 reads "1970-01-01:01-00".
    const QString startText = formatPanelStart(m0 + offset);
    if (form == CatchupForm::query)
        return c.base + QStringLiteral("/streaming/timeshift.php?username=") + queryValue(c.user, c.preEncoded)
            + QStringLiteral("&password=") + queryValue(c.password, c.preEncoded) + QStringLiteral("&stream=") + c.streamId
            + QStringLiteral("&start=") + startText + QStringLiteral("&duration=") + QString::number(minutes);
    return c.base + QStringLiteral("/timeshift/") + pathValue(c.user, c.preEncoded) + QLatin1Char('/')
        + pathValue(c.password, c.preEncoded) + QLatin1Char('/') + QString::number(minutes) + QLatin1Char('/') + startText
        + QLatin1Char('/') + c.streamId + QLatin1Char('.') + c.ext;
}
