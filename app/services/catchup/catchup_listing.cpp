/*
 * Turns a provider's JSON archive answers into a sorted, deduplicated programme list, then into
 * local calendar days with a row to select first. Parsing takes two passes: the first gathers
 * titles and descriptions so that base64 can be judged per field, the second builds the programmes
 * and drops those out of range. Panel clock strings are read as if they were UTC, so subtracting
 * the real timestamp leaves the panel's offset. Times are seconds since the epoch, and the current
 * time is passed in by the caller instead of being read here.
 */
#include "services/catchup/catchup_listing.h"

#include "services/catchup/catchup_url.h"
#include "services/catchup/panel_zone.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <limits>

QString catchupErrorKindName(CatchupErrorKind kind)
{
    switch (kind) {
    case CatchupErrorKind::auth: return QStringLiteral("auth");
    case CatchupErrorKind::network: return QStringLiteral("network");
    case CatchupErrorKind::timeout: return QStringLiteral("timeout");
    case CatchupErrorKind::server: return QStringLiteral("server");
    case CatchupErrorKind::badBody: return QStringLiteral("badBody");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return QStringLiteral("network");
}

// The base is built before _kind is set, so the message comes from the parameter; what() and
// text() carry the same words, such as "CatchupException(auth)".
CatchupException::CatchupException(CatchupErrorKind kind)
    : std::runtime_error(("CatchupException(" + catchupErrorKindName(kind) + ")").toStdString()), _kind(kind)
{
}

QString CatchupException::text() const
{
    return QStringLiteral("CatchupException(%1)").arg(catchupErrorKindName(_kind));
}

namespace catchup_internal {

// Zero, negative and unparsable values give none, so a timestamp that is present is above zero.
// Fractions are cut off: "1700000000.9" gives 1700000000.
std::optional<qint64> _asSec(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // qint64 ends near 9.22e18, so this upper limit must come before the cast.
        if (!std::isfinite(d) || d >= 9.2e18)
            return std::nullopt;
        const auto t = static_cast<qint64>(std::trunc(d));
        return t > 0 ? std::optional<qint64>(t) : std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Whole numbers in text take the integer path, which keeps every digit, while a double is
    // exact only up to 2^53. Too many digits give none, with no second try as a double.
    static const QRegularExpression integerRe(QStringLiteral("^[+-]?[0-9]+$"));
    if (integerRe.match(text).hasMatch()) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return n > 0 ? std::optional<qint64>(n) : std::nullopt;
    }
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d >= 9.2e18)
        return std::nullopt;
    const auto t = static_cast<qint64>(std::trunc(d));
    return t > 0 ? std::optional<qint64>(t) : std::nullopt;
}

// Reading the wall clock as UTC keeps the result independent of this device's zone. "2024-03-10
// 18:30" gives 1710095400, whatever zone the panel is in.
std::optional<qint64> _clockStringAsUtcSec(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    static const QRegularExpression clockRe(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = clockRe.match(value.toString().trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.capturedView(1).toInt();
    const int month = m.capturedView(2).toInt();
    const int day = m.capturedView(3).toInt();
    const int hour = m.capturedView(4).toInt();
    const int minute = m.capturedView(5).toInt();
    // The seconds group is optional and has length 0 when absent, which counts as second 0.
    const int second = m.capturedLength(6) > 0 ? m.capturedView(6).toInt() : 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid()) // April 31, February 30
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch();
}

} // namespace catchup_internal

using catchup_internal::_asSec;
using catchup_internal::_clockStringAsUtcSec;

namespace {

const QRegularExpression& b64Re()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
    return re;
}

// Plain words also fit the base64 alphabet: "News" has four letters and would pass the pattern. A
// digit, "+", "/" or "=" is taken as the extra hint that a text is encoded.
bool hasMarker(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= '0' && u <= '9') || u == '+' || u == '/' || u == '=')
            return true;
    }
    return false;
}

// Base64 of UTF-8 text whose every code point passes `accept`; none otherwise.
template <typename Accept>
std::optional<QString> decodeWith(const QString& text, Accept accept)
{
    // Only padded base64 is accepted: "YWI=" passes, "YWI" fails on its length.
    if (text.size() < 4 || text.size() % 4 != 0 || !b64Re().match(text).hasMatch())
        return std::nullopt;
    const auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.isEmpty())
        return std::nullopt;
    // Stateless makes a sequence cut off at the end an error instead of being held back for a next
    // chunk.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8(bytes.decoded);
    if (utf8.hasError() || decoded.isEmpty())
        return std::nullopt;
    // Checked by code point, not by UTF-16 unit, so a character outside the basic plane reaches
    // `accept` whole and not as two surrogates.
    for (const char32_t cp : decoded.toUcs4()) {
        if (!accept(cp))
            return std::nullopt;
    }
    const QString trimmed = decoded.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The loose test, used to judge a whole field: control characters and U+FFFD to U+FFFF are
// refused, other characters pass.
std::optional<QString> validDecode(const QString& text)
{
    return decodeWith(text, [](char32_t cp) {
        return !(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xFFFD && cp <= 0xFFFF));
    });
}

// The tight test, for single values in a field that was not judged base64 as a whole. The decoded
// text must stay within the listed character ranges, so a chance decode into other characters is
// refused and the original text is kept.
std::optional<QString> strictDecode(const QString& text)
{
    return decodeWith(text, [](char32_t cp) {
        return (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0x17F) || (cp >= 0x400 && cp <= 0x4FF)
               || (cp >= 0x590 && cp <= 0x5FF) || (cp >= 0x600 && cp <= 0x6FF) || (cp >= 0x750 && cp <= 0x77F)
               || (cp >= 0xE00 && cp <= 0xE7F) || (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3040 && cp <= 0x9FFF);
    });
}

// Decides once per field of a listing whether its values are base64 and
// decodes each distinct value at most once.
class TextDecoder {
public:
    explicit TextDecoder(const QStringList& values)
    {
        // Each distinct trimmed value votes once, so a title repeated through the whole listing
        // does not tip the decision.
        QSet<QString> seen;
        for (const QString& v : values) {
            const QString t = v.trimmed();
            if (t.isEmpty() || seen.contains(t))
                continue;
            seen.insert(t);
            const std::optional<QString> d = validDecode(t);
            _valid.insert(t, d);
            if (d) {
                ++_decodable;
                if (hasMarker(t))
                    _marker = true;
            }
        }
        // Small samples need stronger proof. One or two values must all decode and one of them
        // must carry a marker; three to five must all decode; from six on, two thirds are enough.
        // With 6 values, 4 decodable give 12 >= 12 and pass, while 3 give 9 and fail.
        const int n = int(seen.size());
        const int j = _decodable;
        if (n == 0 || j == 0)
            _allBase64 = false;
        else if (n <= 2)
            _allBase64 = j == n && _marker;
        else if (n <= 5)
            _allBase64 = j == n;
        else
            _allBase64 = 3 * j >= 2 * n;
    }

    bool allBase64() const { return _allBase64; }

    // The result is trimmed in both modes, and a value that does not decode comes back as its own
    // trimmed text.
    QString apply(const QString& text)
    {
        const QString t = text.trimmed();
        if (_allBase64) {
            auto it = _valid.find(t);
            if (it == _valid.end())
                it = _valid.insert(t, validDecode(t));
            return it->value_or(t);
        }
        // Short texts and texts of letters alone are left as they are, since they could be base64
        // by accident.
        if (t.size() < 8 || !hasMarker(t))
            return t;
        auto it = _strict.find(t);
        if (it == _strict.end())
            it = _strict.insert(t, strictDecode(t));
        return it->value_or(t);
    }

private:
    // Keyed by trimmed text; an empty optional records a failed decode so that it is not tried
    // again. The maps are separate because one text can pass the loose test and fail the tight
    // one.
    QHash<QString, std::optional<QString>> _valid;
    QHash<QString, std::optional<QString>> _strict;
    int _decodable = 0;
    bool _marker = false;
    bool _allBase64 = false;
};

// A surrogate pair counts as one point but takes two units, so the cut never splits a pair.
QString firstCodePoints(const QString& text, int count)
{
    int units = 0;
    for (int points = 0; points < count && units < text.size(); ++points)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}

// Keys sort in date order, which groupDays relies on: 2024-02-29 gives 20240229, below 20240301.
int dayKey(const QDate& d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

QDateTime defaultToLocal(qint64 sec)
{
    return QDateTime::fromSecsSinceEpoch(sec, Qt::LocalTime);
}

} // namespace

// None means the text could not be used; valid JSON without any usable programme gives an empty
// list instead.
std::optional<QList<CatchupProgramme>> decodeAndParseListings(const CatchupParseRequest& request)
{
    if (request.text.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isObject())
        return parseListings(doc.object(), request.days, request.nowSec);
    if (doc.isArray())
        return parseListings(doc.array(), request.days, request.nowSec);
    return std::nullopt;
}

QList<CatchupProgramme> parseListings(const QJsonValue& value, int days, qint64 nowSec)
{
    // An object without "epg_listings" yields an undefined value, which the array test below turns
    // into an empty list.
    const QJsonValue listValue = value.isObject() ? value.toObject().value(QStringLiteral("epg_listings")) : value;
    if (!listValue.isArray())
        return {};
    const QJsonArray list = listValue.toArray();
    if (list.isEmpty())
        return {};

    const QString kTitle = QStringLiteral("title");
    const QString kDescription = QStringLiteral("description");
    QStringList titles;
    QStringList descriptions;
    for (const QJsonValue& v : list) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        if (o.value(kTitle).isString())
            titles.append(o.value(kTitle).toString());
        if (o.value(kDescription).isString())
            descriptions.append(o.value(kDescription).toString());
    }
    // Both decoders need the complete field before the first apply(), because the base64 decision
    // is made once, in the constructor. Entries dropped later still take part in it.
    TextDecoder titleDecoder(titles);
    TextDecoder descriptionDecoder(descriptions);

    // One day of slack on the old side: with 7 days, a programme is kept if it stops less than 8
    // days ago. On the other side it must start less than 24 hours ahead.
    const qint64 oldestStop = nowSec - qint64(days + 1) * 86'400;
    const qint64 latestStart = nowSec + 86'400;
    QList<CatchupProgramme> out;
    out.reserve(list.size());
    for (const QJsonValue& v : list) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const std::optional<qint64> start = _asSec(o.value(QStringLiteral("start_timestamp")));
        std::optional<qint64> stop = _asSec(o.value(QStringLiteral("stop_timestamp")));
        if (!stop)
            stop = _asSec(o.value(QStringLiteral("end_timestamp")));
        if (!start || !stop)
            continue;
        // Stops at or before the start, and lengths above 24 hours, are dropped.
        const qint64 length = *stop - *start;
        if (length <= 0 || length > 86'400)
            continue;
        if (*stop <= oldestStop || *start >= latestStart)
            continue;
        CatchupProgramme p;
        p.startSec = *start;
        p.stopSec = *stop;
        p.title = o.value(kTitle).isString() ? titleDecoder.apply(o.value(kTitle).toString()) : QString();
        if (o.value(kDescription).isString()) {
            QString d = descriptionDecoder.apply(o.value(kDescription).toString());
            // size() counts UTF-16 units, so this is only a quick test; a text of 401 units may
            // hold fewer than 400 points and then stays whole.
            if (d.size() > 400)
                d = firstCodePoints(d, 400);
            if (!d.isEmpty())
                p.description = d;
        }
        p.panelStartSec = _clockStringAsUtcSec(o.value(QStringLiteral("start")));
        out.append(std::move(p));
    }
    if (out.isEmpty())
        return {};
    // Stable, so that among programmes with equal times the provider's order decides which
    // duplicate is kept.
    std::stable_sort(out.begin(), out.end(), [](const CatchupProgramme& a, const CatchupProgramme& b) {
        return std::tie(a.startSec, a.stopSec) < std::tie(b.startSec, b.stopSec);
    });
    // Equal (start, stop) pairs sit next to each other after the sort; keep
    // the first programme of each title within such a run.
    QList<CatchupProgramme> unique;
    unique.reserve(out.size());
    QSet<QString> runTitles;
    for (qsizetype i = 0; i < out.size(); ++i) {
        CatchupProgramme& p = out[i];
        if (i == 0 || p.startSec != out[i - 1].startSec || p.stopSec != out[i - 1].stopSec)
            runTitles.clear();
        if (runTitles.contains(p.title))
            continue;
        runTitles.insert(p.title);
        // The title is copied into the set before the move. The next round still reads this
        // element's times, which are plain integers and survive the move.
        unique.append(std::move(p));
    }
    // The list is in ascending order, so the cut drops the oldest programmes and keeps the latest
    // 3000.
    if (unique.size() > 3000)
        unique = unique.mid(unique.size() - 3000);
    return unique;
}

std::optional<ServerClock> parseServerClock(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue info = value.toObject().value(QStringLiteral("server_info"));
    if (!info.isObject())
        return std::nullopt;
    const QJsonObject o = info.toObject();
    const std::optional<qint64> ts = _asSec(o.value(QStringLiteral("timestamp_now")));
    const std::optional<qint64> wall = _clockStringAsUtcSec(o.value(QStringLiteral("time_now")));
    // Both readings are needed, since the offset is their difference; the zone name may be absent.
    if (!ts || !wall)
        return std::nullopt;
    return ServerClock{*ts, *wall, PanelZone::cleanName(o.value(QStringLiteral("timezone")))};
}

// A panel two hours ahead of UTC reports a wall clock 7200 above its timestamp, and that
// difference goes to quantizeOffsetSec.
std::optional<qint64> offsetFromServerClock(const std::optional<ServerClock>& clock)
{
    if (!clock)
        return std::nullopt;
    return quantizeOffsetSec(clock->timeNowSec - clock->timestampNowSec);
}

// The first programme with a readable panel start decides; later ones are not compared with it.
std::optional<qint64> offsetFromListing(const QList<CatchupProgramme>& programmes)
{
    for (const CatchupProgramme& p : programmes) {
        if (p.panelStartSec)
            return quantizeOffsetSec(*p.panelStartSec - p.startSec);
    }
    return std::nullopt;
}

QList<CatchupDay> groupDays(const QList<CatchupProgramme>& programmes, int days, qint64 nowSec)
{
    const QDate today = defaultToLocal(nowSec).date();
    const int todayKey = dayKey(today);
    // The local midnights from the first day shown to the end of today, read
    // once: each start is placed among them instead of being turned into a
    // local date one by one (a 23 or 25 hour day stays one day).
    QList<qint64> midnights;
    QList<QDate> dates;
    // Runs one step past today: with 7 days it reads 9 midnights, the last being tomorrow's, which
    // serves only as the upper bound.
    for (int i = days; i >= -1; --i) {
        const QDate d = today.addDays(-i);
        midnights.append(QDateTime(d, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
        dates.append(d);
    }
    QMap<int, CatchupDay> byKey;
    for (const CatchupProgramme& p : programmes) {
        // The last midnight at or before the start; none before the first
        // day, and tomorrow's ends today.
        const auto after = std::upper_bound(midnights.cbegin(), midnights.cend(), p.startSec);
        if (after == midnights.cbegin() || after == midnights.cend())
            continue;
        const QDate d = dates.at(std::distance(midnights.cbegin(), after) - 1);
        const int key = dayKey(d);
        CatchupDay& day = byKey[key];
        // byKey[key] creates an empty day on first use, and key 0 marks it as not yet filled in.
        if (day.key == 0) {
            day.key = key;
            day.date = QDateTime(d, QTime(0, 0), Qt::LocalTime);
        }
        day.programmes.append(p);
    }
    if (!byKey.contains(todayKey))
        byKey.insert(todayKey, CatchupDay{todayKey, QDateTime(today, QTime(0, 0), Qt::LocalTime), {}});
    QList<CatchupDay> out;
    out.reserve(byKey.size());
    // The map is ascending by key, so walking it backwards gives the newest day first.
    for (auto it = byKey.end(); it != byKey.begin();) {
        --it;
        CatchupDay day = it.value();
        std::stable_sort(day.programmes.begin(), day.programmes.end(),
                         [](const CatchupProgramme& a, const CatchupProgramme& b) { return a.startSec < b.startSec; });
        out.append(std::move(day));
    }
    return out;
}

// The order of the tests matters: a programme that began before the archive window is outside even
// if it is still running. A stop equal to nowSec is already playable.
CatchupRowState catchupRowState(qint64 startSec, qint64 stopSec, qint64 nowSec, int days)
{
    if (startSec > nowSec)
        return CatchupRowState::notYet;
    if (startSec < nowSec - qint64(days) * 86'400)
        return CatchupRowState::outside;
    if (stopSec > nowSec)
        return CatchupRowState::now;
    return CatchupRowState::playable;
}

// A running programme wins. Otherwise today opens at its latest playable row and an earlier day at
// its first. 0 is also the answer for an empty day or one with nothing playable, so it does not
// prove that a row exists.
int initialProgIndex(const CatchupDay& day, int days, qint64 nowSec)
{
    if (day.programmes.isEmpty())
        return 0;
    int firstPlayable = -1;
    int lastPlayable = -1;
    for (int i = 0; i < day.programmes.size(); ++i) {
        const CatchupProgramme& p = day.programmes.at(i);
        const CatchupRowState row = catchupRowState(p.startSec, p.stopSec, nowSec, days);
        if (row == CatchupRowState::now)
            return i;
        if (row == CatchupRowState::playable) {
            if (firstPlayable < 0)
                firstPlayable = i;
            lastPlayable = i;
        }
    }
    const bool isToday = day.key == dayKey(defaultToLocal(nowSec).date());
    const int pick = isToday ? lastPlayable : firstPlayable;
    return pick < 0 ? 0 : pick;
}
