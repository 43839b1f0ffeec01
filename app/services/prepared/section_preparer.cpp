#include "services/prepared/section_preparer.h"

#include "services/app_paths.h"
#include "services/http_client.h"
#include "utils/search_keys.h"
#include "models/text_sanitizer.h"
#include "utils/collation_key.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <deque>
#include <exception>

namespace {
const QString kUncategorized = QStringLiteral("Uncategorized");

// Progress messages from the worker, drained on the event loop.
struct ProgressPort {
    QMutex lock;
    std::deque<std::pair<QString, double>> queue;
    void send(const QString& stage, double fraction)
    {
        QMutexLocker l(&lock);
        queue.emplace_back(stage, fraction);
    }
    std::deque<std::pair<QString, double>> take()
    {
        QMutexLocker l(&lock);
        std::deque<std::pair<QString, double>> out;
        out.swap(queue);
        return out;
    }
};

struct WorkerResult {
    std::optional<PreparedMeta> meta;
    std::exception_ptr error;
};

WorkerResult workerEntry(_PrepareSectionArgs args, std::shared_ptr<ProgressPort> port)
{
    WorkerResult out;
    try {
        SectionPreparer::ProgressFn progress;
        if (port)
            progress = [port](const QString& stage, double f) { port->send(stage, f); };
        out.meta = SectionPreparer::_prepareSectionImpl(args, progress);
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

void deliver(const std::shared_ptr<ProgressPort>& port, const SectionPreparer::ProgressFn& onProgress)
{
    for (const auto& [stage, fraction] : port->take()) {
        if (!onProgress)
            continue;
        try {
            onProgress(stage, fraction);
        } catch (...) {
            // A failing listener does not stop the build.
        }
    }
}

// A JSON value's text as the scanner would give it; none for null/missing.
std::optional<QString> textOf(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
        if (i != std::numeric_limits<qint64>::min() || (d == double(qint64(d)) && std::abs(d) < 9.2e18))
            return QString::number(i != std::numeric_limits<qint64>::min() ? i : qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return std::nullopt;
    }
}

bool ensurePrivateDir(const QString& dir)
{
    if (!QDir().mkpath(dir))
        return false;
    return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

SectionPreparer::SectionPreparer(HttpClient* http, QString rawDir) : _http(http), _rawDir(std::move(rawDir)) {}

SectionPreparer& SectionPreparer::instance()
{
    static SectionPreparer* shared = new SectionPreparer();
    return *shared;
}

QString SectionPreparer::rawFileName(const QString& sectionKey)
{
    return QStringLiteral("olv_") + sectionKey + QStringLiteral("_raw.json");
}

QString SectionPreparer::rawDir()
{
    // The raw list carries the provider's stream URLs; it lives in a folder
    // of the user's own, never under a predictable name in a shared /tmp.
    if (_rawDir.isEmpty())
        _rawDir = AppPaths::instance().noBackupDir() + QStringLiteral("/prepare_tmp");
    ensurePrivateDir(_rawDir);
    return _rawDir;
}

QCoro::Task<void> SectionPreparer::_sweepRawLeftovers(QString dir, QString sectionKey)
{
    const QString prefix = QStringLiteral("olv_") + sectionKey + QStringLiteral("_raw");
    QDir d(dir);
    if (!d.exists())
        co_return;
    const QFileInfoList entries = d.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries)
        if (fi.fileName().startsWith(prefix))
            QFile::remove(fi.absoluteFilePath()); // a link is removed, not followed
    co_return;
}

QCoro::Task<PreparedMeta> SectionPreparer::prepare(XtreamCredentials credentials, bool forceRefresh, ProgressFn onProgress,
                                                   StageFn onStage, QString storeDir, QString sectionKey)
{
    auto stage = [&onStage](PrepareStage s, std::optional<qint64> rx = {}, std::optional<qint64> tot = {}) {
        if (onStage)
            onStage(s, rx, tot);
    };
    XtreamClient client(credentials, _http);
    if (_retry)
        client.setRetryPolicy(*_retry);

    // A catalogue reset from here on supersedes this build.
    const quint64 commitEpoch = PreparedCommitFence::epoch();
    stage(PrepareStage::checking);
    if (forceRefresh)
        client.invalidateSectionCache(sectionKey);

    stage(PrepareStage::categories);
    const XtreamPrelude prelude = co_await client.fetchSectionPrelude(sectionKey);

    stage(PrepareStage::downloading);
    const QString dir = rawDir();
    co_await _sweepRawLeftovers(dir, sectionKey);
    const QString rawPath = dir + QLatin1Char('/') + rawFileName(sectionKey);

    auto throttle = std::make_shared<_Throttle>();
    StageFn stageCopy = onStage;
    HttpProgress onBytes = [throttle, stageCopy](qint64 received, qint64 total) {
        if (!stageCopy)
            return;
        if (received == total || throttle->ready())
            stageCopy(PrepareStage::downloading, received, total);
    };
    qint64 sourceBytes = co_await client.downloadActionToFile(XtreamClient::streamsActionFor(sectionKey), rawPath, onBytes);

    if (!prelude.orderedCategoryIds.isEmpty() && co_await XtreamClient::isEmptyWholeBody(rawPath)) {
        qDebug().noquote() << "[Prepare]" << sectionKey << "whole list empty; fetching per category";
        const XtreamPerCategoryResult per = co_await client.downloadSectionPerCategory(
            XtreamClient::streamsActionFor(sectionKey), rawPath, prelude.orderedCategoryIds, sectionKey);
        sourceBytes = per.bytes;
    }

    stage(PrepareStage::preparing);
    auto port = std::make_shared<ProgressPort>();
    QTimer pump;
    pump.setInterval(30);
    QObject::connect(&pump, &QTimer::timeout, [port, onProgress]() { deliver(port, onProgress); });
    pump.start();

    _PrepareSectionArgs args;
    args.rawFilePath = rawPath;
    args.storeDir = storeDir;
    args.sectionKey = sectionKey;
    args.itemType = sectionKey == QLatin1String("series") ? QStringLiteral("series") : QStringLiteral("movie");
    args.categoryNamesById = prelude.categoriesById;
    args.providerCategoryOrder = prelude.orderedCategoryIds;
    args.baseUrl = client.baseUrl();
    args.username = credentials.username;
    args.password = credentials.password;
    args.sourceBytes = sourceBytes;
    args.commitEpoch = commitEpoch;

    const WorkerResult result = co_await QtConcurrent::run(workerEntry, args, port);

    pump.stop();
    deliver(port, onProgress);
    QFile::remove(rawPath);
    if (result.error)
        std::rethrow_exception(result.error);
    stage(PrepareStage::ready);
    co_return *result.meta;
}

// ---------------------------------------------------------------- worker side

QString SectionPreparer::_sortKeyFor(const QString& sectionKey, const QString& name)
{
    if (sectionKey == QLatin1String("series"))
        return collationKeyFromNormalized(normalizeSearchKeyFast(name), name);
    return name.toLower();
}

std::optional<QString> SectionPreparer::_safeLogoUrl(const std::optional<QString>& url)
{
    if (!url)
        return std::nullopt;
    const QString t = url->trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1String("data:")) || t.size() > 2048)
        return std::nullopt;
    return t;
}

std::optional<_Rec> SectionPreparer::_recFromRow(const _PrepareSectionArgs& a, const VodRow& row, quint32 position)
{
    const QString rawName = row.name ? *row.name : row.title ? *row.title : QString();
    const QString cleaned = XtreamClient::_cleanContentTitle(rawName.trimmed());
    if (cleaned.isEmpty())
        return std::nullopt;
    const QString name = TextSanitizer::clean(cleaned);

    QString id = row.streamId ? *row.streamId : row.id ? *row.id : row.seriesId ? *row.seriesId : QString();
    const QString source = (row.directSource ? *row.directSource : row.streamUrl ? *row.streamUrl : row.url ? *row.url : QString()).trimmed();
    if (id.isEmpty() && source.isEmpty())
        return std::nullopt;
    const QString ext = (row.containerExtension ? *row.containerExtension : QStringLiteral("mp4")).trimmed();

    const QString catId = row.categoryId ? row.categoryId->trimmed() : QString();
    const auto found = a.categoryNamesById.constFind(catId);
    const QString category = TextSanitizer::clean(found != a.categoryNamesById.cend() ? *found : kUncategorized);

    QString url = source;
    if (source.isEmpty() || !XtreamClient::isValidStreamUrl(source)) {
        if (id.isEmpty())
            return std::nullopt;
        url = XtreamClient::buildStreamUrl(a.baseUrl, ext, a.password, id, a.itemType, a.username);
        if (!XtreamClient::isValidStreamUrl(url))
            return std::nullopt;
    }

    _Rec rec;
    rec.sortKey = _sortKeyFor(a.sectionKey, name);
    rec.group = category.isEmpty() ? kUncategorized : category;
    if (id.isEmpty())
        id = QStringLiteral("tmp_") + QString::number(qint64(position) + 1);
    rec.record.id = id;
    rec.record.name = name;
    rec.record.streamUrl = url;
    rec.record.logoUrl = _safeLogoUrl(row.streamIcon ? row.streamIcon : row.cover ? row.cover : row.image);
    if (!category.isEmpty())
        rec.record.category = category;
    rec.record.type = a.itemType;
    rec.providerPosition = position;
    return rec;
}

QVector<_Rec> SectionPreparer::_recsFromScanner(const _PrepareSectionArgs& args, const ProgressFn& progress)
{
    QFile file(args.rawFilePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw std::runtime_error("could not open the downloaded list");
    VodRowScanner scanner = VodRowScanner::fromFile(file);
    std::optional<_Throttle> throttle;
    if (progress)
        throttle.emplace();
    QVector<_Rec> recs;
    while (scanner.next()) {
        if (auto rec = _recFromRow(args, scanner.row(), quint32(recs.size())))
            recs.append(std::move(*rec));
        if (progress && scanner.rowCount() % 256 == 0 && throttle->ready()) {
            const qint64 total = scanner.totalLength();
            progress(QStringLiteral("preparing"), total > 0 ? double(scanner.consumedBytes()) / double(total) : 0.0);
        }
    }
    if (progress)
        progress(QStringLiteral("preparing"), 1.0);
    return recs;
}

SectionPreparer::TreeRecs SectionPreparer::_recsFromTree(const _PrepareSectionArgs& args)
{
    static const char* const keys[VodRow::kSlots] = {"name", "title", "stream_id", "id", "series_id", "direct_source",
                                                     "stream_url", "url", "container_extension", "category_id",
                                                     "stream_icon", "cover", "image"};
    QElapsedTimer t;
    t.start();
    TreeRecs out;
    QJsonArray items;
    {
        QFile file(args.rawFilePath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("could not open the downloaded list");
        QJsonParseError err{};
        QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
        if (err.error != QJsonParseError::NoError)
            throw std::runtime_error((args.sectionKey + QStringLiteral(" list is not valid JSON")).toStdString());
        items = doc.isArray() ? XtreamClient::_extractChannelsFrom(doc.array())
                              : XtreamClient::_extractChannelsFrom(doc.object());
    } // the document goes here, so the list below is the only owner
    out.decodeMs = t.restart();
    const qsizetype elements = items.size();
    VodRow row;
    for (qsizetype i = 0; i < elements; ++i) {
        const QJsonValue v = items.at(i);
        items.replace(i, QJsonValue()); // released once taken
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        for (int s = 1; s <= VodRow::kSlots; ++s)
            row.slot(s) = textOf(o.value(QLatin1String(keys[s - 1])));
        if (auto rec = _recFromRow(args, row, quint32(out.recs.size())))
            out.recs.append(std::move(*rec));
    }
    if (out.recs.isEmpty())
        throw std::runtime_error((args.sectionKey +
                                  QStringLiteral(" endpoint returned 0 usable records — keeping the previous prepared catalog "
                                                 "(rows in response: %1)")
                                      .arg(elements))
                                     .toStdString());
    out.buildMs = t.elapsed();
    return out;
}

PreparedMeta SectionPreparer::_prepareSectionImpl(const _PrepareSectionArgs& args, const ProgressFn& progress)
{
    QElapsedTimer watch;
    watch.start();
    QVector<_Rec> recs;
    try {
        recs = _recsFromScanner(args, progress);
    } catch (const VodScanBailout& b) {
        qDebug().noquote() << "[Prepare]" << args.sectionKey << "scanner:" << b.toString() << "- decoding the whole list";
        recs.clear();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Prepare]" << args.sectionKey << "scanner failed - decoding the whole list";
        recs.clear();
    }
    if (recs.isEmpty()) {
        if (progress)
            progress(QStringLiteral("preparing"), -1);
        recs = _recsFromTree(args).recs;
    }

    std::stable_sort(recs.begin(), recs.end(), [](const _Rec& a, const _Rec& b) { return a.sortKey < b.sortKey; });

    const qsizetype n = recs.size();
    QVector<quint32> positions(n);
    QHash<QString, QVector<quint32>> groups;
    QStringList firstSeen;
    for (qsizetype i = 0; i < n; ++i) {
        positions[i] = recs.at(i).providerPosition;
        auto it = groups.find(recs.at(i).group);
        if (it == groups.end()) {
            it = groups.insert(recs.at(i).group, {});
            firstSeen.append(recs.at(i).group);
        }
        it->append(quint32(i));
    }

    QStringList order;
    QSet<QString> listed;
    for (const QString& id : args.providerCategoryOrder) {
        const QString name = TextSanitizer::clean(args.categoryNamesById.value(id));
        if (name.isEmpty() || name == kUncategorized || !groups.contains(name) || listed.contains(name))
            continue;
        order.append(name);
        listed.insert(name);
    }
    for (const QString& name : firstSeen) {
        if (name == kUncategorized || listed.contains(name))
            continue;
        order.append(name);
        listed.insert(name);
    }
    if (groups.contains(kUncategorized))
        order.append(kUncategorized);

    QVector<PreparedCategory> categories;
    categories.reserve(order.size());
    for (const QString& name : order)
        categories.append(PreparedCategory{name, groups.value(name)});

    QVector<PreparedRecord> records;
    records.reserve(n);
    for (_Rec& r : recs)
        records.append(std::move(r.record));
    recs.clear();
    recs.squeeze();

    if (progress)
        progress(QStringLiteral("saving"), 0);
    _Throttle throttle;
    PreparedStoreWriter::Progress writeProgress;
    if (progress)
        writeProgress = [&progress, &throttle](double f) {
            if (throttle.ready())
                progress(QStringLiteral("saving"), f);
        };
    return PreparedStoreWriter::writeAll(categories, args.storeDir, writeProgress, positions, watch.elapsed(), records,
                                         args.sectionKey, args.sourceBytes, args.commitEpoch);
}
