/*
 * Remembers the audio language and label picked for a title, keyed by a short hash of the title
 * key. The state is static and shared: a list ordered from least to most recently used, a loaded
 * flag and the cancel handle of a pending write. Picks change the list at once and are written
 * after a delay, or earlier when the application detaches. Loading merges the stored list under
 * the picks already made, and must succeed before anything is written.
 */
#include "services/audio_prefs.h"

#include "services/storage_service.h"
#include "utils/app_lifecycle.h"
#include "utils/audio_memory_policy.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// Upper-case digits are refused, which matches the lower-case output of toHex in hashOf.
bool isHex(const QString& s, qsizetype length)
{
    if (s.size() != length)
        return false;
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

qsizetype indexOfHash(const QList<std::pair<QString, AudioMemo>>& list, const QString& hash)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].first == hash)
            return i;
    return -1;
}

std::function<void()> realTimer(int ms, std::function<void()> fire)
{
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
        // Deletion waits for the event loop, so the timer and the callback it holds outlive the
        // call to fire.
        timer->deleteLater();
        fire();
    });
    timer->start(ms);
    // The guard turns null once the timer is deleted, which makes a late cancel harmless.
    QPointer<QTimer> guard(timer);
    return [guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    };
}

} // namespace

// Keeps 12 hex digits, the first 48 bits of the digest. decode accepts exactly this length, so
// changing it here alone would make stored rows unreadable.
QString AudioPrefs::hashOf(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

void AudioPrefs::install(StorageService* storage, TimerStart timer)
{
    _storage = storage;
    _timer = std::move(timer);
}

// A pending write is dropped, not carried out. The installed storage, the timer and the quit hook
// stay in place.
void AudioPrefs::reset()
{
    if (_cancelFlush)
        _cancelFlush();
    _cancelFlush = {};
    _entries.clear();
    _loaded = false;
}

StorageService& AudioPrefs::storage() { return _storage ? *_storage : StorageService::instance(); }

void AudioPrefs::hookQuit()
{
    if (_quitHooked)
        return;
    _quitHooked = true;
    // A pick made just before leaving must not wait for the debounce.
    QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, &AppLifecycle::instance(),
                     [](AppLifecycleState state) {
                         if (state == AppLifecycleState::detached && _cancelFlush)
                             flushNow();
                     });
}

// Text that is too long, malformed or of another format version gives an empty list, whereas a bad
// row is skipped without losing the others.
QList<std::pair<QString, AudioMemo>> AudioPrefs::decode(const std::optional<QString>& text)
{
    QList<std::pair<QString, AudioMemo>> out;
    if (!text || text->isEmpty() || text->size() > kMaxStoredChars)
        return out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return out;
    const QJsonObject root = doc.object();
    const QJsonValue v = root.value(QStringLiteral("v"));
    if (!v.isDouble() || v.toDouble() != 1.0 || !root.value(QStringLiteral("e")).isArray())
        return out;
    for (const QJsonValue& item : root.value(QStringLiteral("e")).toArray()) {
        if (!item.isArray())
            continue;
        const QJsonArray row = item.toArray();
        if (row.size() < 2 || row.size() > 3 || !row[0].isString() || !row[1].isString())
            continue;
        const QString hash = row[0].toString();
        const QString language = row[1].toString();
        if (!isHex(hash, 12) || !AudioLanguages::isLanguageCode(language))
            continue;
        QString key;
        if (row.size() == 3) {
            if (!row[2].isString())
                continue;
            // An invalid label text only loses the label; the row still counts with its language.
            if (AudioLanguages::isLabelKey(row[2].toString()))
                key = row[2].toString();
        }
        // For a repeated hash the later row wins and takes the later, more recent position.
        const qsizetype at = indexOfHash(out, hash);
        if (at >= 0)
            out.removeAt(at);
        out.append({hash, AudioMemo{language, key}});
    }
    return out;
}

QString AudioPrefs::encode(const QList<std::pair<QString, AudioMemo>>& entries)
{
    QJsonArray list;
    for (const auto& [hash, memo] : entries) {
        QJsonArray row{hash, memo.language};
        if (!memo.labelKey.isEmpty())
            row.append(memo.labelKey);
        list.append(row);
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"v", 1}, {"e", list}}).toJson(QJsonDocument::Compact));
}

// Returns whether the stored list is merged in. After a failure the flag stays false, so the next
// call tries again and the picks held in memory remain.
bool AudioPrefs::ensureLoaded()
{
    hookQuit();
    if (_loaded)
        return true;
    try {
        const auto stored = decode(storage().getAudioMem());
        // Entries remembered before the load finished are the more recent.
        QList<std::pair<QString, AudioMemo>> merged;
        // With A and B stored and a newer B and C in memory, the merge gives A, newer B, C. Stored
        // entries go in front, so trim drops them first.
        for (const auto& entry : stored)
            if (indexOfHash(_entries, entry.first) < 0)
                merged.append(entry);
        merged.append(_entries);
        _entries = merged;
        trim();
        _loaded = true;
    } catch (const std::exception& e) {
        qWarning("audio memory: load failed: %s", e.what());
    }
    return _loaded;
}

void AudioPrefs::trim()
{
    while (_entries.size() > kMaxEntries)
        _entries.removeFirst();
}

// Finds nothing until ensureLoaded has succeeded, even for a pick already in memory. A hit moves
// to the back as most recently used; that new order is not scheduled for writing and reaches
// storage with the next write.
std::optional<AudioMemo> AudioPrefs::lookup(const std::optional<QString>& titleKey)
{
    if (!titleKey || !_loaded)
        return std::nullopt;
    const QString hash = hashOf(*titleKey);
    const qsizetype at = indexOfHash(_entries, hash);
    if (at < 0)
        return std::nullopt;
    auto entry = _entries.takeAt(at);
    _entries.append(entry);
    return entry.second;
}

// Works before loading too, since ensureLoaded keeps these entries over stored ones. An invalid
// label key is stored as empty, but an invalid language discards the pick.
void AudioPrefs::remember(const std::optional<QString>& titleKey, const QString& language, const QString& labelKey)
{
    if (!titleKey || !AudioLanguages::isLanguageCode(language))
        return;
    hookQuit();
    const QString hash = hashOf(*titleKey);
    const qsizetype at = indexOfHash(_entries, hash);
    if (at >= 0)
        _entries.removeAt(at);
    _entries.append({hash, AudioMemo{language, AudioLanguages::isLabelKey(labelKey) ? labelKey : QString()}});
    trim();
    schedule();
}

void AudioPrefs::schedule()
{
    // Cancelling the earlier timer makes a burst of picks end in one write, counted from the last
    // pick.
    if (_cancelFlush)
        _cancelFlush();
    const TimerStart start = _timer ? _timer : TimerStart(realTimer);
    _cancelFlush = start(kFlushDelayMs, [] {
        // The handle is cleared first so that flushNow does not cancel the timer that is just
        // firing.
        _cancelFlush = {};
        flushNow();
    });
}

void AudioPrefs::flushNow()
{
    if (_cancelFlush) {
        auto cancel = std::move(_cancelFlush);
        _cancelFlush = {};
        cancel();
    }
    // Without a successful load nothing is written, because the entries in memory alone would
    // replace the whole stored list.
    if (_loaded || ensureLoaded())
        persist();
}

void AudioPrefs::persist()
{
    try {
        storage().setAudioMem(encode(_entries));
    } catch (const std::exception& e) {
        // A failed write is only logged; the entries stay in memory and go out with the next
        // write.
        qWarning("audio memory: write failed: %s", e.what());
    }
}
