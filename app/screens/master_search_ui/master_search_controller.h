#pragma once

#include "models/channel.h"
#include "services/master_search.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// One result as the controller holds it.
struct MasterHit {
    Channel channel;
    QString categoryName;
    int ord = 0;
    bool operator==(const MasterHit&) const = default;
};

// The answer of a fetch.
struct MasterPageResult {
    QVector<MasterHit> hits;
    int total = 0; // -1 when the backend does not count
    bool hasMore = false;
    int nextOffset = 0;
    bool capped = false;
    bool failed = false;    // not ready or an error
    bool preparing = false; // the section's index is being built
};

// What the browsers' fetch callbacks answer for a backend page: its rows as
// hits, less those `keep` refuses (the parental lock), so a page may carry
// fewer hits than were asked for; `notReady` and `error` count as failed.
MasterPageResult masterPageResultOf(const MasterSearchPage& page,
                                    const std::function<bool(const MasterSearchRow&)>& keep = {});

// A pending one-shot timer; `cancel` stops it.
class MasterSearchTimer {
public:
    virtual ~MasterSearchTimer() = default;
    virtual void cancel() = 0;
};

// Search-as-you-type over a whole section: debounces typing, fetches the
// first page, appends further pages on demand, polls again while the
// section's index is being prepared and drops answers of older queries.
class MasterSearchController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query NOTIFY changed FINAL)
    Q_PROPERTY(int total READ total NOTIFY changed FINAL)
    Q_PROPERTY(int countShown READ countShown NOTIFY changed FINAL)
    Q_PROPERTY(int hitCount READ hitCount NOTIFY changed FINAL)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed FINAL)
    Q_PROPERTY(bool capped READ capped NOTIFY changed FINAL)
    Q_PROPERTY(bool failed READ failed NOTIFY changed FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY changed FINAL)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed FINAL)
public:
    using IsStale = std::function<bool()>;
    using Fetch = std::function<QCoro::Task<std::optional<MasterPageResult>>(QString query, int offset, int pageSize,
                                                                            IsStale isStale)>;
    using TimerFactory = std::function<std::unique_ptr<MasterSearchTimer>(int delayMs, std::function<void()> fire)>;

    static constexpr int kDebounceMs = 250;
    static constexpr int kRepollMs = 1500;
    static constexpr int kMaxRepolls = 12;

    // `pageSize` defaults to 48 on the low device tier, else 60.
    explicit MasterSearchController(Fetch fetch, TimerFactory timers = {}, std::optional<int> pageSize = {},
                                    QObject* parent = nullptr);
    ~MasterSearchController() override;

    Q_INVOKABLE void onQueryChanged(const QString& text);
    Q_INVOKABLE void submitNow();
    Q_INVOKABLE void refresh(bool clear);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void dispose();

    int countShown() const { return _total >= 0 ? _total : int(_hits.size()); }
    const QString& query() const { return _query; }
    const QVector<MasterHit>& hits() const { return _hits; }
    int hitCount() const { return int(_hits.size()); }
    int total() const { return _total; }
    int nextOffset() const { return _nextOffset; }
    bool hasMore() const { return _hasMore; }
    bool capped() const { return _capped; }
    bool failed() const { return _failed; }
    bool loading() const { return _loading; }
    bool loadingMore() const { return _loadingMore; }
    int repolls() const { return _repolls; }
    int pageSize() const { return _pageSize; }
    bool disposed() const { return _disposed; }

signals:
    void changed();

private:
    void notify();
    // Drops the shown hits and their flags (not the next offset, nor the
    // loading state).
    void clearResults();
    void cancelTimer();
    void startTimer(int ms, QString query);
    IsStale staleTest(quint64 generation) const;
    static QCoro::Task<void> runFirstPage(QPointer<MasterSearchController> self, QString query);
    static QCoro::Task<void> runLoadMore(QPointer<MasterSearchController> self);

    Fetch _fetch;
    TimerFactory _timers;
    int _pageSize;
    QString _query;
    QVector<MasterHit> _hits;
    int _total = 0;
    int _nextOffset = 0;
    bool _hasMore = false;
    bool _capped = false;
    bool _failed = false;
    bool _loading = false;
    bool _loadingMore = false;
    int _repolls = 0;
    std::unique_ptr<MasterSearchTimer> _timer;
    std::shared_ptr<quint64> _generation = std::make_shared<quint64>(0);
    std::shared_ptr<bool> _disposedFlag = std::make_shared<bool>(false);
    bool _disposed = false;
};
