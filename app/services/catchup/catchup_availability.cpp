/*
 * Tracks which account has archive channels and how many, in memory, in the database's metadata
 * and in a short preferences mirror. A start reads the mirror, an adopted channel list builds and
 * stores a new archive, and a restored catalogue loads the stored one. This work spans
 * suspensions, so raising _gen makes older runs give up, while _resetEpoch tells a finished write
 * that a reset came in between.
 */
#include "services/catchup/catchup_availability.h"

#include "services/catalog_database.h"
#include "services/catchup/catchup_index.h"
#include "services/catchup/catchup_repository.h"
#include "services/prefs.h"

#include <QDebug>
#include <QRegularExpression>

#include <QCoroTimer>

#include <atomic>
#include <chrono>

namespace {
std::atomic<CatchupAvailability*> g_installed{nullptr};
}

CatchupAvailability::CatchupAvailability(Deps deps, QObject* parent) : QObject(parent), _deps(deps) {}

CatchupAvailability& CatchupAvailability::instance()
{
    // An installed instance takes precedence over the shared one; it is only pointed to, not
    // owned.
    if (CatchupAvailability* a = g_installed.load())
        return *a;
    static CatchupAvailability* shared = new CatchupAvailability();
    return *shared;
}

void CatchupAvailability::installInstance(CatchupAvailability* a) { g_installed.store(a); }

CatalogDatabase& CatchupAvailability::db() const { return _deps.db ? *_deps.db : CatalogDatabase::instance(); }
Prefs& CatchupAvailability::prefs() const { return _deps.prefs ? *_deps.prefs : Prefs::instance(); }

void CatchupAvailability::publish(std::optional<QString> fp, int count)
{
    // Listeners hear only real changes. Both fields are set before the signal, so a slot never
    // sees a new fingerprint with an old count.
    if (fp == _fp && count == _count)
        return;
    _fp = std::move(fp);
    _count = count;
    emit changed();
}

void CatchupAvailability::writeMirror(const QString& fp, int count)
{
    prefs().setString(kMirrorKey, fp + QLatin1Char(':') + QString::number(count));
}

void CatchupAvailability::hydrate(Prefs* store)
{
    if (!store)
        return;
    const std::optional<QString> text = store->getString(kMirrorKey);
    if (!text)
        return;
    const qsizetype colon = text->indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    static const QRegularExpression fpRe(QStringLiteral("^[0-9a-f]{12}$"));
    const QString fp = text->left(colon);
    bool ok = false;
    const qint64 count = text->mid(colon + 1).toLongLong(&ok);
    // The mirror must look like "0123456789ab:42". The upper limit keeps the cast to int in range,
    // and a refused text leaves the fields untouched.
    if (!fpRe.match(fp).hasMatch() || !ok || count < 0 || count > 10'000'000)
        return;
    _fp = fp;
    _count = int(count);
}

QCoro::Task<void> CatchupAvailability::onLiveAdopted(QList<Channel> live, std::optional<AuthStatus> record)
{
    CatchupIndexCache::invalidate();
    const std::optional<QString> fp = fingerprintOf(record ? &*record : nullptr);
    if (!fp) {
        // Raising _gen here also stops a build still running for the previous account.
        ++_gen;
        _liveArchive.reset();
        _restoredArchive.reset();
        publish(std::nullopt, 0);
        co_return;
    }
    // Both counters are read before the first suspension, so any later change to them shows.
    const quint64 g = ++_gen;
    const quint64 e = _resetEpoch;
    // When calls follow in quick succession, each raises _gen during this pause and only the
    // latest goes on to build.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (_gen != g)
        co_return;
    const CatchupCancelled cancelled = [this, g] { return _gen != g; };
    auto building = CatchupArchive::build(std::move(live), *fp, cancelled);
    std::optional<CatchupArchive> archive = co_await building;
    if (!archive)
        co_return;
    _liveArchive = std::make_shared<const CatchupArchive>(*archive);
    _restoredArchive.reset();
    // The count is final here, so listeners needn't wait for the encoding and the database write.
    publish(*fp, archive->count());
    auto encoding = CatchupArchive::encodeSliced(*archive, cancelled);
    const std::optional<CatchupEncoded> encoded = co_await encoding;
    if (!encoded)
        co_return;
    bool written = true;
    try {
        auto writing = db().setMeta(kMetaKey, encoded->text);
        co_await writing;
    } catch (...) {
        written = false;
    }
    // A reset can't stop a write under way, so the entry is blanked afterwards; otherwise the
    // dropped catalogue's archive could be read back. The epoch is compared because a newer
    // adoption raises _gen too.
    if (_resetEpoch != e) {
        try {
            auto clearing = db().setMeta(kMetaKey, QString());
            co_await clearing;
        } catch (...) {
        }
        co_return;
    }
    // After a failed write or a newer run the mirror stays as it was, while the archive in memory
    // remains usable.
    if (written && _gen == g)
        writeMirror(*fp, archive->count());
    qDebug().noquote() << "[CatchupAvailability] archive channels:" << archive->count() << (encoded->cut ? "(cut)" : "");
}

QCoro::Task<void> CatchupAvailability::onCatalogRestored(std::optional<AuthStatus> record)
{
    const std::optional<QString> fp = fingerprintOf(record ? &*record : nullptr);
    if (!fp)
        co_return;
    // Raised before loadArchive, which notes _gen itself and keeps its result only while the value
    // holds.
    const quint64 g = ++_gen;
    auto loading = loadArchive(*fp, [this, g] { return _gen != g; });
    const CatchupArchivePtr archive = co_await loading;
    if (!archive || _gen != g)
        co_return;
    publish(*fp, archive->count());
    writeMirror(*fp, archive->count());
}

QCoro::Task<CatchupArchivePtr> CatchupAvailability::loadArchive(QString fp, CatchupCancelled cancelled)
{
    if (_liveArchive && _liveArchive->fingerprint == fp) {
        CatchupArchivePtr same = _liveArchive;
        co_return same;
    }
    if (_restoredArchive && _restoredArchive->fingerprint == fp) {
        CatchupArchivePtr same = _restoredArchive;
        co_return same;
    }
    const quint64 g = _gen;
    // Each new read clears the old mark, so archiveReadFailed tells of the latest attempt for this
    // fingerprint.
    if (_readFailedFp == fp)
        _readFailedFp.reset();
    std::optional<QString> text;
    try {
        auto reading = db().getMeta(kMetaKey);
        text = co_await reading;
    } catch (...) {
        // Only an exception from the database counts as a failed read. A missing, malformed or
        // foreign archive returns null without the mark.
        if (!cancelled() && _gen == g)
            _readFailedFp = fp;
        co_return CatchupArchivePtr();
    }
    if (cancelled())
        co_return CatchupArchivePtr();
    auto decoding = CatchupArchive::decodeSliced(text.value_or(QString()), cancelled);
    std::optional<CatchupArchive> archive = co_await decoding;
    // One metadata entry serves all accounts, so the stored archive may belong to another one.
    if (!archive || archive->fingerprint != fp)
        co_return CatchupArchivePtr();
    CatchupArchivePtr shared = std::make_shared<const CatchupArchive>(std::move(*archive));
    // If _gen moved on, the caller still gets the archive, but it isn't kept for later calls.
    if (_gen == g)
        _restoredArchive = shared;
    co_return shared;
}

bool CatchupAvailability::visibleFor(const AuthStatus* record) const
{
    // Needs no loaded archive, so the pair read by hydrate is enough to answer at start.
    return _count > 0 && _fp && _fp == fingerprintOf(record);
}

void CatchupAvailability::reset()
{
    // The first counter stops running builds and loads; the second makes onLiveAdopted blank an
    // entry it was still writing.
    ++_gen;
    ++_resetEpoch;
    _fp.reset();
    _count = 0;
    _liveArchive.reset();
    _restoredArchive.reset();
    _readFailedFp.reset();
    // Listings and offset measurements of the old catalogue go too.
    CatchupRepository::instance().clearCache();
    CatchupIndexCache::invalidate();
    prefs().remove(kMirrorKey);
    emit changed();
}

// The zero is mirrored too, so after the next start visibleFor stays false for this account.
void CatchupAvailability::markEmpty(const QString& fp)
{
    publish(fp, 0);
    writeMirror(fp, 0);
}
