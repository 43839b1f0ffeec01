/*
 * Turns a live channel list into a table of channel id to archive days, and converts that table to
 * and from compact text. The text is a header, "v1|fingerprint|count", then one line per day
 * value, such as "7:101,102". Building, encoding and decoding give the event loop a turn when a
 * slice has run over 5 ms, then ask the caller's cancel check. The fingerprint ties a table to one
 * account.
 */
#include "services/catchup/catchup_archive.h"

#include "models/auth_status.h"
#include "services/playlist_service.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

#include <QCoroTimer>

#include <chrono>
#include <map>

namespace {
// Compares with '0' to '9' instead of using QChar::isDigit, which also accepts digits of other
// scripts. An id that passes can't contain a comma, colon or newline, the separators of the
// encoded text.
bool digitsOnly(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A zero timer suspends the caller until the event loop has run, so members and cancel flags may
// have changed by the time it resumes.
QCoro::Task<void> zeroDelay() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

QString header(const QString& fp, int n) { return QStringLiteral("v1|") + fp + QLatin1Char('|') + QString::number(n); }
} // namespace

std::optional<QString> catchupFingerprint(const QString& base, const QString& user)
{
    QString b = base.trimmed().toLower();
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    const QString u = user.trimmed();
    if (b.isEmpty() || u.isEmpty())
        return std::nullopt;
    // toHex writes lower case, and CatchupAvailability::hydrate accepts exactly 12 such
    // characters, so length and case must change in both places.
    return QString::fromLatin1(
        QCryptographicHash::hash((b + QLatin1Char('|') + u).toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

std::optional<QString> catchupFingerprintOf(const AuthStatus* record)
{
    if (!record)
        return std::nullopt;
    // The record is replaced in place, so its address is no identity: the
    // memo is keyed by the credentials it reads.
    static std::optional<std::pair<QString, QString>> memoKey;
    static std::optional<QString> memoValue;
    const std::optional<XtreamCredentials> creds = PlaylistService::xtreamCredsFor(*record);
    if (!creds)
        return std::nullopt;
    const std::pair<QString, QString> key{creds->baseUrl, creds->username};
    // The key is unset before the first call and then equals no pair. A nullopt result is
    // remembered like any other.
    if (memoKey == key)
        return memoValue;
    memoKey = key;
    memoValue = catchupFingerprint(creds->baseUrl, creds->username);
    return memoValue;
}

void CatchupArchive::set(const QString& id, int days)
{
    // An id set again takes the new days but keeps its place. The test has to precede the insert,
    // or no id would ever reach _order.
    if (!_days.contains(id))
        _order.append(id);
    _days.insert(id, days);
}

QList<std::pair<int, QStringList>> CatchupArchive::_groups() const
{
    std::map<int, QStringList> byDays;
    for (const QString& id : _order)
        byDays[_days.value(id)].append(id);
    QList<std::pair<int, QStringList>> out;
    for (auto& [d, ids] : byDays)
        out.append({d, ids});
    return out;
}

QCoro::Task<std::optional<CatchupArchive>> CatchupArchive::build(QList<Channel> live, QString fingerprint,
                                                                 CatchupCancelled cancelled)
{
    CatchupArchive a;
    a.fingerprint = fingerprint;
    QElapsedTimer slice;
    slice.start();
    for (qsizetype i = 0; i < live.size(); ++i) {
        const Channel& c = live[i];
        if (c.catchupDays > 0 && digitsOnly(c.id))
            a.set(c.id, std::min(c.catchupDays, 365));
        // The index is tested first, so the clock is read only once per 1024 channels.
        if (i % 1024 == 1023 && slice.elapsed() > 5) {
            co_await zeroDelay();
            slice.restart();
            if (cancelled())
                co_return std::nullopt;
        }
    }
    // A list shorter than 1024 channels never reaches the check in the loop, so this one covers
    // it.
    if (cancelled())
        co_return std::nullopt;
    co_return a;
}

// The archive is taken by value: the coroutine frame then owns it across suspensions, whatever the
// caller does with its own.
QCoro::Task<std::optional<CatchupEncoded>> CatchupArchive::encodeSliced(CatchupArchive archive, CatchupCancelled cancelled)
{
    if (cancelled())
        co_return std::nullopt;
    int written = 0;
    bool cut = false;
    // The header needs the final count and is put in front last, so its room is reserved using the
    // longest count, 60000. With a 12-character fingerprint that is 21 characters plus 1, which
    // keeps the whole text within kMaxChars.
    qint64 used = header(archive.fingerprint, kMaxIds).size() + 1;
    int lastDays = -1;
    QString body;
    QElapsedTimer slice;
    slice.start();
    int sinceCheck = 0;
    bool stop = false;
    // The ids grouped by days (as `_groups`), sliced like the writing.
    std::map<int, QStringList> groups;
    for (qsizetype i = 0; i < archive._order.size(); ++i) {
        const QString& id = archive._order.at(i);
        groups[archive._days.value(id)].append(id);
        if (i % 1024 == 1023 && slice.elapsed() > 5) {
            co_await zeroDelay();
            slice.restart();
            if (cancelled())
                co_return std::nullopt;
        }
    }
    body.reserve(qMin<qsizetype>(qsizetype(archive._order.size()) * 8, kMaxChars));
    for (const auto& [days, ids] : groups) {
        for (const QString& id : ids) {
            // Groups run in ascending days, so a cut loses ids from the end, those with the
            // largest day values.
            if (written >= kMaxIds) {
                cut = true;
                stop = true;
                break;
            }
            // A new day value opens a line, a repeated one continues it. Ids 11 and 12 with 7 days
            // and 13 with 30 give "\n7:11", ",12" and "\n30:13", costing 5, 3 and 6 characters.
            const QString sep = days == lastDays ? QStringLiteral(",") : QLatin1Char('\n') + QString::number(days) + QLatin1Char(':');
            const qint64 cost = sep.size() + id.size();
            if (used + cost > kMaxChars) {
                cut = true;
                stop = true;
                break;
            }
            body += sep;
            body += id;
            used += cost;
            lastDays = days;
            ++written;
            // The counter runs on across groups, so many small groups still reach a time check.
            if (++sinceCheck == 256) {
                sinceCheck = 0;
                if (slice.elapsed() > 5) {
                    co_await zeroDelay();
                    slice.restart();
                    if (cancelled())
                        co_return std::nullopt;
                }
            }
        }
        if (stop)
            break;
    }
    CatchupEncoded out{header(archive.fingerprint, written) + body, cut};
    co_return out;
}

QCoro::Task<std::optional<CatchupArchive>> CatchupArchive::decodeSliced(QString text, CatchupCancelled cancelled)
{
    if (text.isEmpty())
        co_return std::nullopt;
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    const QStringList head = text.left(nl < 0 ? text.size() : nl).split(QLatin1Char('|'));
    bool okCount = false;
    // The comparison with 0 runs the conversion that sets okCount, so it must stand before the
    // okCount test.
    if (head.size() != 3 || head[0] != QLatin1String("v1") || head[1].isEmpty() || head[2].toLongLong(&okCount) < 0 || !okCount)
        co_return std::nullopt;
    if (cancelled())
        co_return std::nullopt;
    CatchupArchive a;
    a.fingerprint = head[1];
    qsizetype pos = nl < 0 ? text.size() : nl + 1;
    const qsizetype n = text.size();
    QElapsedTimer slice;
    slice.start();
    int budget = 512;
    int days = 0;
    qsizetype lineEnd = -1; // inside a line while pos < lineEnd
    for (;;) {
        if (pos >= n)
            break;
        // pos equal to lineEnd still belongs to the line: it is the empty segment after a trailing
        // comma, which digitsOnly refuses before pos moves past the newline.
        if (lineEnd < 0 || pos > lineEnd) {
            // A line start.
            qsizetype e = text.indexOf(QLatin1Char('\n'), pos);
            if (e < 0)
                e = n;
            const qsizetype colon = text.indexOf(QLatin1Char(':'), pos);
            bool ok = false;
            // A colon beyond the line end belongs to a later line, so this line has no day value
            // and is skipped.
            const int d = (colon >= 0 && colon < e) ? QStringView(text).mid(pos, colon - pos).toInt(&ok) : 0;
            if (!ok || d < 1) {
                pos = e + 1;
                continue;
            }
            days = std::min(d, 365);
            lineEnd = e;
            pos = colon + 1;
        }
        // The search can run into later lines. In "7:11\n30:13,14" the first comma follows 13, and
        // clamping to lineEnd yields "11".
        qsizetype segEnd = text.indexOf(QLatin1Char(','), pos);
        if (segEnd < 0 || segEnd > lineEnd)
            segEnd = lineEnd;
        const QStringView seg = QStringView(text).mid(pos, segEnd - pos);
        if (digitsOnly(seg)) {
            const QString id = seg.toString();
            // A full table still accepts a repeated id, which only updates its days; a new one
            // ends decoding with what has been read.
            if (a.count() >= kMaxIds && !a._days.contains(id))
                break;
            a.set(id, days);
        }
        pos = segEnd + 1;
        if (--budget == 0) {
            budget = 512;
            if (slice.elapsed() > 5) {
                co_await zeroDelay();
                slice.restart();
                if (cancelled())
                    co_return std::nullopt;
            }
        }
    }
    // A valid header without lines gives an empty archive, not nullopt.
    co_return a;
}
