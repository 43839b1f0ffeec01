/*
 * Keeps one earlier catalogue on disk, so that switching back to its owner can restore it by
 * renaming files. A swap first sets aside the slot if it belongs to the incoming owner, then saves
 * the current catalogue through a temporary folder into the freed slot. A later restore moves the
 * set-aside database and prepared files back into place. A JSON marker in the folder names the
 * owner and the catalogue's time, and without a readable one the folder is not restored. The steps
 * are attached to the catalogue clear job at the end, and failures are logged and reported as a
 * plain result.
 */
#include "services/catalog_stash.h"
#include "utils/olvo_perf.h"
#include "utils/exception_text.h"

#include "services/app_paths.h"
#include "services/catalog_clear_job.h"
#include "services/catalog_clear_latch.h"
#include "services/catalog_database.h"
#include "services/prepared/prepared_catalog_service.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <exception>

namespace {

void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// A missing folder gives an empty list, so a slot without prepared files counts as its database
// alone. Names the pattern refuses are neither counted nor moved by the callers.
QStringList preparedFilesIn(const QString& dir)
{
    QStringList out;
    const QFileInfoList list = QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : list)
        if (CatalogStash::isPreparedFileName(fi.fileName()))
            out.append(fi.fileName());
    return out;
}

// What a slot holds on disk: its database and prepared files. A slot we
// wrote is never above the maximum; one that is was not made by us.
qint64 slotBytes(const QString& slot)
{
    qint64 bytes = QFileInfo(slot + QStringLiteral("/catalog.db")).size();
    const QString prepared = slot + QStringLiteral("/prepared");
    for (const QString& name : preparedFilesIn(prepared))
        bytes += QFileInfo(prepared + QLatin1Char('/') + name).size();
    return bytes;
}

QCoro::Task<QString> productionPreparedDir()
{
    QString dir = co_await PreparedCatalogService::instance().dirPath();
    co_return dir;
}

QCoro::Task<bool> productionMoveOut(QString path, CatalogStashPorts::CancelCheck cancel)
{
    bool moved = co_await CatalogDatabase::instance().moveFileOut(path, cancel);
    co_return moved;
}

QCoro::Task<bool> productionMoveIn(QString path, CatalogStashPorts::CancelCheck cancel)
{
    bool moved = co_await CatalogDatabase::instance().moveFileIn(path, cancel);
    co_return moved;
}
} // namespace

qint64 CatalogStashPorts::_realNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Only invalidatePrepared is tested before it is called; a hand-made set of ports, as for a test,
// must fill in the others.
CatalogStashPorts CatalogStashPorts::production()
{
    CatalogStashPorts p;
    p.noBackupDir = [] { return AppPaths::instance().noBackupDir(); };
    p.preparedDir = &productionPreparedDir;
    p.moveFileOut = &productionMoveOut;
    p.moveFileIn = &productionMoveIn;
    p.invalidatePrepared = [] {
        PreparedCatalogService::instance().invalidate(QStringLiteral("movies"));
        PreparedCatalogService::instance().invalidate(QStringLiteral("series"));
    };
    p.now = &CatalogStashPorts::_realNow;
    return p;
}

CatalogStash::CatalogStash(CatalogStashPorts ports, qint64 maxAgeMs, qint64 maxBytes, int moveTimeoutMs)
    : _ports(std::move(ports)), _maxAgeMs(maxAgeMs), _maxBytes(maxBytes), _moveTimeoutMs(moveTimeoutMs)
{
}

CatalogStash& CatalogStash::instance()
{
    static CatalogStash stash(CatalogStashPorts::production());
    return stash;
}

QString CatalogStash::stashDir() const
{
    return _ports.noBackupDir() + QStringLiteral("/stash");
}

// The section must be the whole part before the first dot: "movies.meta" passes, "moviesx.meta"
// and "live.meta" do not. Slashes are refused too, so a name that passes stays inside the folder
// it is joined to.
bool CatalogStash::isPreparedFileName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^(movies|series)\\.[A-Za-z0-9.]+$"));
    return re.match(name).hasMatch();
}

// Failure is logged and not thrown, so callers carry on with the folder possibly still there. A
// rename onto that path is then refused, and the caller handles it there.
void CatalogStash::deleteDir(const QString& path)
{
    try {
        QDir d(path);
        if (d.exists() && !d.removeRecursively())
            fail(QStringLiteral("cannot remove ") + QFileInfo(path).fileName());
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[Stash] delete failed: ") + QString::fromUtf8(e.what());
    }
}

// Any doubt about the marker gives none: missing or unparsable file, another version, empty owner,
// or a time that is not a whole number. Callers treat that like a folder without an owner.
std::optional<CatalogStash::Marker> CatalogStash::readMarker(const QString& dir)
{
    try {
        QFile f(dir + QStringLiteral("/stash.json"));
        if (!f.exists() || !f.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Reads at most 1 MiB; a longer file is cut off there, so its JSON object does not parse
        // and the marker is refused.
        const QByteArray bytes = f.read(1 << 20);
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        const QJsonObject o = doc.object();
        const QJsonValue v = o.value(QStringLiteral("v"));
        const QJsonValue owner = o.value(QStringLiteral("owner"));
        const QJsonValue cat = o.value(QStringLiteral("catalogMs"));
        const auto isInt = [](const QJsonValue& x) {
            if (!x.isDouble())
                return false;
            const double d = x.toDouble();
            // JSON numbers arrive as doubles, so a whole number is one that survives the round
            // trip: 1.0 gives 1 and passes, 1.5 gives 1 and is refused.
            return d == double(qint64(d));
        };
        if (!isInt(v) || v.toInteger() != 1)
            return std::nullopt;
        if (!owner.isString() || owner.toString().isEmpty())
            return std::nullopt;
        if (!isInt(cat))
            return std::nullopt;
        return Marker{owner.toString(), cat.toInteger()};
    } catch (...) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- moves

QCoro::Task<void> CatalogStash::driveMove(std::function<QCoro::Task<bool>(QString, CatalogStashPorts::CancelCheck)> move,
                                          QString path, CatalogStashPorts::CancelCheck cancel,
                                          std::shared_ptr<AsyncResult<bool>> result)
{
    bool moved = false;
    try {
        QCoro::Task<bool> t = move(path, cancel);
        moved = co_await std::move(t);
    } catch (...) {
        // An exception must become a plain false here: nobody awaits this coroutine, and leaving
        // without completing the result would keep the waiter in timedMove waiting.
        moved = false;
    }
    result->complete(moved);
}

// Races the database move against the time limit. True means the file was moved; false means it
// failed, or was given up before it began. Once this returns, no move is still working on the
// path, so the caller may delete the folder.
QCoro::Task<bool> CatalogStash::timedMove(bool out, QString path)
{
    // 0: waiting, 1: the move has begun on the database thread, 2: given up.
    // The database calls the check right before it touches the file; the
    // first call claims the move, so a move that outlived its limit never
    // starts, and one that began is waited for rather than abandoned with
    // its file in a folder that is about to be deleted.
    auto state = std::make_shared<std::atomic_int>(0);
    CatalogStashPorts::CancelCheck cancel = [state] {
        int expected = 0;
        // A failed exchange writes the present state into expected. A repeated check after the
        // claim therefore sees 1 and lets the move go on, while a check after the time limit sees
        // 2 and cancels it.
        if (state->compare_exchange_strong(expected, 1))
            return false;
        return expected == 2;
    };
    // Shared with driveMove, which may complete it after this coroutine has given up and returned.
    auto result = std::make_shared<AsyncResult<bool>>();
    auto move = out ? _ports.moveFileOut : _ports.moveFileIn;
    // Deliberately not awaited: the wait below has to be able to end before the move does.
    driveMove(std::move(move), path, cancel, result);
    const int limit = _moveTimeoutMs;
    const std::optional<bool> moved = co_await AsyncResult<bool>::waitFor(result, limit);
    if (moved)
        co_return *moved;
    int expected = 0;
    // The same exchange as in the check, so exactly one side leaves state 0. If it succeeds, the
    // move can no longer start; if it fails, the move has claimed the file and its real outcome
    // must be awaited.
    if (state->compare_exchange_strong(expected, 2)) {
        qWarning() << "[Stash] database move timed out";
        co_return false;
    }
    // Already under way: a close and a rename, so it ends shortly.
    const bool late = co_await AsyncResult<bool>::wait(result);
    co_return late;
}

// ---------------------------------------------------------------- swap out

QCoro::Task<StashSwapResult> CatalogStash::swapOut(std::optional<QString> currentOwner, QString incomingOwner)
{
    OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("stash.swapOut"));
    StashSwapResult result;
    try {
        const QString root = stashDir();
        // Leftovers of an interrupted run go first: an old "incoming" would block the rename in
        // setAsideIncoming, and old files in "tmp" would end up in the new slot.
        deleteDir(root + QStringLiteral("/incoming"));
        deleteDir(root + QStringLiteral("/tmp"));
        result.incomingSetAside = co_await setAsideIncoming(incomingOwner);
        // Without a known owner the marker could not be matched later, and when the owner stays
        // the same there is no other catalogue to make room for.
        if (currentOwner && !currentOwner->isEmpty() && *currentOwner != incomingOwner) {
            const QString owner = *currentOwner;
            co_await saveCurrent(owner);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[Stash] swapOut failed: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[Stash] swapOut failed: unknown error");
    }
    co_return result;
}

QCoro::Task<bool> CatalogStash::setAsideIncoming(QString incomingOwner)
{
    const QString root = stashDir();
    const QString slot = root + QStringLiteral("/slot");
    if (!QDir(slot).exists())
        co_return false;
    const auto marker = readMarker(slot);
    const qint64 now = _ports.now();
    // Age counts from the catalogue's own time, not from when it was stashed, and the limit itself
    // is already too old: with a maximum of 1000 ms and a catalogue from 4000, the slot is usable
    // at 4999 but not at 5000.
    if (marker && marker->owner == incomingOwner && now - marker->catalogMs < _maxAgeMs &&
        QFileInfo::exists(slot + QStringLiteral("/catalog.db")) && slotBytes(slot) <= _maxBytes) {
        if (QDir().rename(slot, root + QStringLiteral("/incoming")))
            co_return true;
        qWarning().noquote() << QStringLiteral("[Stash] set aside failed: rename refused");
        deleteDir(slot);
        co_return false;
    }
    // A slot that does not qualify is deleted rather than left, whoever owns it.
    deleteDir(slot);
    co_return false;
}

// Builds the slot in "tmp" in a fixed order: database, prepared files, marker, then one rename to
// "slot". A slot folder under its final name is therefore complete. On failure "tmp" is deleted
// with what was moved into it.
QCoro::Task<bool> CatalogStash::saveCurrent(QString owner)
{
    const QString root = stashDir();
    const QString tmp = root + QStringLiteral("/tmp");
    try {
        const QString dbPath = _ports.noBackupDir() + QLatin1Char('/') + CatalogDatabase::fileName();
        const QFileInfo dbInfo(dbPath);
        if (!dbInfo.exists())
            co_return false;
        const QString preparedDir = co_await _ports.preparedDir();
        QStringList files;
        for (const QString& name : preparedFilesIn(preparedDir))
            if (!name.endsWith(QStringLiteral(".part")))
                files.append(name);
        qint64 bytes = dbInfo.size();
        for (const QString& name : files)
            bytes += QFileInfo(preparedDir + QLatin1Char('/') + name).size();
        // Checked before anything is moved, so a catalogue that is too large stays where it is.
        // With a maximum of 100 bytes, a database of 80 and prepared files of 15 and 10 make 105
        // and are not kept.
        if (bytes > _maxBytes) {
            qDebug() << "[Stash] catalogue too large to keep:" << bytes << "bytes";
            co_return false;
        }
        // Taken while the database is still at its path. This is the time that setAsideIncoming
        // measures age from and that a restore hands back.
        const qint64 catalogMs = dbInfo.lastModified().toMSecsSinceEpoch();
        if (!QDir().mkpath(tmp + QStringLiteral("/prepared")))
            fail(QStringLiteral("cannot create the stash folder"));
        if (_ports.invalidatePrepared)
            _ports.invalidatePrepared();
        const bool moved = co_await timedMove(true, tmp + QLatin1Char('/') + CatalogDatabase::fileName());
        if (!moved) {
            deleteDir(tmp);
            co_return false;
        }
        QJsonArray list;
        list.append(CatalogDatabase::fileName());
        for (const QString& name : files) {
            if (!QFile::rename(preparedDir + QLatin1Char('/') + name, tmp + QStringLiteral("/prepared/") + name))
                fail(QStringLiteral("cannot move ") + name);
            list.append(QStringLiteral("prepared/") + name);
        }
        QJsonObject marker;
        marker.insert(QStringLiteral("v"), 1);
        marker.insert(QStringLiteral("owner"), owner);
        marker.insert(QStringLiteral("savedAtMs"), _ports.now());
        marker.insert(QStringLiteral("catalogMs"), catalogMs);
        marker.insert(QStringLiteral("bytes"), bytes);
        marker.insert(QStringLiteral("files"), list);
        const QString markerPath = tmp + QStringLiteral("/stash.json");
        {
            QFile part(markerPath + QStringLiteral(".part"));
            if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
                fail(QStringLiteral("cannot write the marker"));
            const QByteArray json = QJsonDocument(marker).toJson(QJsonDocument::Compact);
            // A short write or a failed flush must count as failure, or a truncated marker would
            // be given its final name.
            if (part.write(json) != json.size() || !part.flush())
                fail(QStringLiteral("cannot write the marker"));
            part.close();
        }
        // Readers open only "stash.json", so the marker becomes visible in one step, after its
        // content is written and the file closed.
        if (!QFile::rename(markerPath + QStringLiteral(".part"), markerPath))
            fail(QStringLiteral("cannot name the marker"));
        const QString slot = root + QStringLiteral("/slot");
        // Only one slot is kept, and a folder rename does not replace an existing folder. If the
        // old slot cannot be removed, the rename below fails and the save is dropped.
        deleteDir(slot);
        if (!QDir().rename(tmp, slot))
            fail(QStringLiteral("cannot commit the slot"));
        co_return true;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[Stash] save failed: ") + exceptionText(std::current_exception());
    }
    deleteDir(tmp);
    co_return false;
}

// ---------------------------------------------------------------- restore

QCoro::Task<StashRestoreResult> CatalogStash::restoreIncoming()
{
    OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("stash.restore"));
    StashRestoreResult result;
    const QString incoming = stashDir() + QStringLiteral("/incoming");
    try {
        const auto marker = readMarker(incoming);
        if (marker) {
            const QString db = incoming + QLatin1Char('/') + CatalogDatabase::fileName();
            if (QFileInfo::exists(db)) {
                if (_ports.invalidatePrepared)
                    _ports.invalidatePrepared();
                const bool moved = co_await timedMove(false, db);
                if (moved) {
                    const QString target = co_await _ports.preparedDir();
                    moveInPrepared(incoming + QStringLiteral("/prepared"), target);
                    result.ok = true;
                    result.catalogMs = marker->catalogMs;
                }
            }
        }
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[Stash] restore failed: ") + exceptionText(std::current_exception());
        // Clears a result that may already be partly filled, so the caller does not see success
        // after an exception.
        result = StashRestoreResult{};
    }
    deleteDir(incoming);
    co_return result;
}

// Moves sections independently: a section that fails is removed from the target entirely, while
// the other one is kept.
void CatalogStash::moveInPrepared(const QString& source, const QString& target)
{
    if (!QDir(source).exists())
        return;
    QDir().mkpath(target);
    QStringList files = preparedFilesIn(source);
    // Puts ".meta" files after all others, so a section's meta arrives only once its data is in
    // place. For example, "movies.dat", "series.dat", "movies.meta", "series.meta": if
    // "movies.dat" fails, "movies.meta" is skipped and both series files still move.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const bool ma = a.endsWith(QStringLiteral(".meta"));
        const bool mb = b.endsWith(QStringLiteral(".meta"));
        if (ma != mb)
            return mb;
        return a < b;
    });
    QSet<QString> failed;
    for (const QString& name : files) {
        const QString section = name.section(QLatin1Char('.'), 0, 0);
        if (failed.contains(section))
            continue;
        const QString to = target + QLatin1Char('/') + name;
        // QFile::rename does not overwrite, so a file of the same name has to go first.
        if (QFileInfo::exists(to))
            QFile::remove(to);
        if (!QFile::rename(source + QLatin1Char('/') + name, to)) {
            qWarning().noquote() << QStringLiteral("[Stash] move in failed (") + section +
                                        QStringLiteral("): rename refused");
            failed.insert(section);
        }
    }
    // Removes files of the failed section that were moved before the failure, and any the target
    // held from earlier, so no mixed set remains.
    for (const QString& section : failed) {
        const QString prefix = section + QLatin1Char('.');
        const QFileInfoList list = QDir(target).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo& fi : list)
            if (fi.fileName().startsWith(prefix))
                QFile::remove(fi.absoluteFilePath());
    }
}

// ---------------------------------------------------------------- drop

QCoro::Task<bool> CatalogStash::dropUnless(QSet<QString> owners)
{
    try {
        const QString slot = stashDir() + QStringLiteral("/slot");
        if (!QDir(slot).exists())
            co_return false;
        const auto marker = readMarker(slot);
        if (marker && owners.contains(marker->owner))
            co_return false;
        deleteDir(slot);
        co_return true;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[Stash] dropUnless failed: ") + exceptionText(std::current_exception());
    }
    co_return false;
}

// Removes the whole stash folder, including a catalogue set aside in "incoming", so nothing can be
// restored afterwards.
QCoro::Task<void> CatalogStash::deleteAll()
{
    try {
        QDir d(stashDir());
        if (d.exists() && !d.removeRecursively())
            fail(QStringLiteral("cannot remove the stash"));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[Stash] deleteAll failed: ") + exceptionText(std::current_exception());
    }
    co_return;
}

// ---------------------------------------------------------------- clear job

namespace {
QCoro::Task<void> closeReaders(PreparedCatalogService* prepared)
{
    prepared->invalidate(QStringLiteral("movies"));
    prepared->invalidate(QStringLiteral("series"));
    co_return;
}

// The context is held by pointer across the wait and written afterwards, so it must outlive this
// step. A missing incoming owner is passed as an empty string, which no readable marker matches.
QCoro::Task<void> stashStep(CatalogStash* stash, CatalogClearContext* context)
{
    auto swap = stash->swapOut(context->currentOwner, context->incomingOwner.value_or(QString()));
    const StashSwapResult r = co_await swap;
    context->incomingSetAside = r.incomingSetAside;
}

QCoro::Task<void> deletePrepared(PreparedCatalogService* prepared)
{
    auto movies = prepared->deleteSection(QStringLiteral("movies"));
    co_await movies;
    auto series = prepared->deleteSection(QStringLiteral("series"));
    co_await series;
}
} // namespace

void attachCatalogStash(CatalogClearJob& job, CatalogStash& stash, PreparedCatalogService& prepared)
{
    // The steps capture these plain pointers, so the stash and the prepared service must outlive
    // the job's use of them. Each lambda passes its pointer on as an argument, so the coroutine
    // holds its own copy while suspended.
    CatalogStash* s = &stash;
    PreparedCatalogService* p = &prepared;
    job.setStep(QStringLiteral("readers"), [p](CatalogClearContext&) { return closeReaders(p); });
    job.setStep(QStringLiteral("stash"), [s](CatalogClearContext& context) { return stashStep(s, &context); });
    job.setStep(QStringLiteral("stash.drop"), [s](CatalogClearContext&) { return s->deleteAll(); });
    job.setStep(QStringLiteral("prepared"), [p](CatalogClearContext&) { return deletePrepared(p); });
}

// None means nothing was restored and the catalogue has to be loaded another way. A value means it
// is back in place, with 0 standing for a restored catalogue of unknown time.
QCoro::Task<std::optional<qint64>> restoreSetAsideCatalogue(CatalogStash* stash)
{
    auto restore = stash->restoreIncoming();
    const StashRestoreResult r = co_await restore;
    if (!r.ok)
        co_return std::nullopt;
    co_return r.catalogMs.value_or(0);
}
