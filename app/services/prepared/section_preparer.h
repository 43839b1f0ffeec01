#pragma once

#include "services/prepare_stage.h"
#include "services/prepared/prepared_store.h"
#include "services/prepared/vod_row_scanner.h"
#include "services/xtream_client.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// What the background build gets: copies only.
struct _PrepareSectionArgs {
    QString rawFilePath;
    QString storeDir;
    QString sectionKey;
    QString itemType; // "series" or "movie"
    QHash<QString, QString> categoryNamesById;
    QStringList providerCategoryOrder;
    QString baseUrl; // without a trailing "/"
    QString username;
    QString password;
    qint64 sourceBytes = 0;
    // The commit fence's epoch when the build began.
    std::optional<quint64> commitEpoch;
};

// One record before sorting.
struct _Rec {
    QString sortKey;
    QString group; // never empty
    PreparedRecord record;
    quint32 providerPosition = 0;
};

// Passes at most once per interval (200 ms); the first check passes.
class _Throttle {
public:
    explicit _Throttle(qint64 intervalMs = 200) : _interval(intervalMs) { _clock.start(); }
    bool ready()
    {
        const qint64 now = _clock.elapsed();
        if (now - _last < _interval)
            return false;
        _last = now;
        return true;
    }

private:
    QElapsedTimer _clock;
    qint64 _interval;
    qint64 _last = -1073741824;
};

// Turns the movies or series section of an Xtream-style provider into a
// prepared section: categories, the item list downloaded to a private raw
// file, then, in a one-shot worker, the rows scanned (or fully decoded when
// the scanner bails out), sorted, grouped and written. A failure anywhere
// leaves the previously committed section as it was.
class SectionPreparer {
public:
    // (stage text, fraction); fraction -1 when unknown.
    using ProgressFn = std::function<void(const QString& stage, double fraction)>;
    // (stage, received bytes, total bytes) — bytes only while downloading.
    using StageFn = std::function<void(PrepareStage stage, std::optional<qint64> received, std::optional<qint64> total)>;

    // `http` defaults to the shared client; `rawDir` (where the raw download
    // goes) to a folder readable by the user alone under the no-backup dir.
    explicit SectionPreparer(HttpClient* http = nullptr, QString rawDir = {});
    static SectionPreparer& instance();

    void setRetryPolicy(XtreamRetryPolicy policy) { _retry = std::move(policy); }

    // Prepares `sectionKey` ("movies" or "series") into `storeDir` and
    // answers the meta written. Failures (XtreamError, PreparedStoreError,
    // std::runtime_error) propagate after the raw file is deleted.
    QCoro::Task<PreparedMeta> prepare(XtreamCredentials credentials, bool forceRefresh, ProgressFn onProgress,
                                      StageFn onStage, QString storeDir, QString sectionKey);

    // The folder of the raw downloads (created, mode 0700).
    QString rawDir();
    // Deletes "olv_<section>_raw*" files in `dir`; never fails.
    static QCoro::Task<void> _sweepRawLeftovers(QString dir, QString sectionKey);
    static QString rawFileName(const QString& sectionKey);

    // Worker side (pure over the raw file and the store directory).
    static PreparedMeta _prepareSectionImpl(const _PrepareSectionArgs& args, const ProgressFn& progress);
    static QVector<_Rec> _recsFromScanner(const _PrepareSectionArgs& args, const ProgressFn& progress);
    struct TreeRecs {
        qint64 decodeMs = 0;
        qint64 buildMs = 0;
        QVector<_Rec> recs;
    };
    static TreeRecs _recsFromTree(const _PrepareSectionArgs& args);
    static std::optional<_Rec> _recFromRow(const _PrepareSectionArgs& args, const VodRow& row, quint32 providerPosition);
    static QString _sortKeyFor(const QString& sectionKey, const QString& name);
    static std::optional<QString> _safeLogoUrl(const std::optional<QString>& url);

private:
    HttpClient* _http;
    QString _rawDir;
    std::optional<XtreamRetryPolicy> _retry;
};
