#pragma once

// Master search: the search over every name of one catalogue section, its
// result types, the latest-wins runner every search goes through, and the
// backend over the catalogue database.

#include "models/channel.h"
#include "utils/async_result.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class CatalogDatabase;

enum class MasterSearchState { ok, tooShort, notReady, preparing, error };

struct MasterSearchRow {
    Channel channel;
    QString categoryName; // "Uncategorized" when the item has none
    int ord = 0;
    bool operator==(const MasterSearchRow&) const = default;
};

struct MasterSearchPage {
    QVector<MasterSearchRow> rows;
    int offset = 0;
    int end = 0;
    int total = 0; // -1 when the backend does not count
    bool hasMore = false;
    bool capped = false;
    MasterSearchState state = MasterSearchState::ok;

    // A page without rows in `state` at `offset`.
    static MasterSearchPage empty(MasterSearchState state, int offset);
};

// Runs one job at a time; a job waiting to run is replaced by any newer
// request, and a request that is no longer the newest gets none.
class LatestWinsRunner {
public:
    using IsStale = std::function<bool()>;
    template <typename T>
    using Job = std::function<QCoro::Task<T>(IsStale)>;

    LatestWinsRunner() = default;
    LatestWinsRunner(const LatestWinsRunner&) = delete;
    LatestWinsRunner& operator=(const LatestWinsRunner&) = delete;

    // The job's value, or none when a newer request was made before it ended.
    template <typename T>
    QCoro::Task<std::optional<T>> run(Job<T> job)
    {
        std::shared_ptr<State> st = _state;
        const quint64 mine = ++st->sequence;
        auto result = std::make_shared<AsyncResult<std::optional<T>>>();
        std::weak_ptr<State> weak = st;
        IsStale isStale = [weak, mine] {
            const auto s = weak.lock();
            return !s || s->sequence != mine;
        };
        if (st->pending) {
            std::function<void()> drop = std::move(st->pending->drop);
            st->pending.reset();
            drop();
        }
        Pending p;
        p.execute = [result, job, isStale]() { return execute<T>(result, job, isStale); };
        p.drop = [result] { result->complete(std::nullopt); };
        st->pending = std::move(p);
        if (!st->running)
            drain(st);
        std::optional<T> value = co_await AsyncResult<std::optional<T>>::wait(result);
        co_return value;
    }

    quint64 sequence() const { return _state->sequence; }
    bool running() const { return _state->running; }

private:
    struct Pending {
        std::function<QCoro::Task<void>()> execute;
        std::function<void()> drop;
    };
    struct State {
        quint64 sequence = 0;
        bool running = false;
        std::optional<Pending> pending;
    };

    static QCoro::Task<void> drain(std::shared_ptr<State> st)
    {
        st->running = true;
        while (st->pending) {
            Pending p = std::move(*st->pending);
            st->pending.reset();
            QCoro::Task<void> step = p.execute();
            co_await std::move(step);
        }
        st->running = false;
    }

    template <typename T>
    static QCoro::Task<void> execute(std::shared_ptr<AsyncResult<std::optional<T>>> result, Job<T> job,
                                     IsStale isStale)
    {
        if (result->done())
            co_return;
        if (isStale()) {
            result->complete(std::nullopt);
            co_return;
        }
        try {
            QCoro::Task<T> task = job(isStale);
            T value = co_await std::move(task);
            if (isStale())
                result->complete(std::nullopt);
            else
                result->complete(std::optional<T>(std::move(value)));
        } catch (...) {
            if (isStale())
                result->complete(std::nullopt);
            else
                result->fail(std::current_exception());
        }
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};

// Tokens for the database search: the query's own words (split at white
// space), each cut to 64 code points, at most 6 distinct ones.
QStringList sqlSearchTokens(const QString& query);

// Master search over one section of the catalogue database.
struct SqlMasterSearchOptions {
    QSet<QString> excludeCategories;
    bool hideArabic = false;
    std::function<bool()> isStale;
};

class SqliteMasterSearchBackend {
public:
    using Options = SqlMasterSearchOptions;

    // `database` defaults to the process-wide one.
    explicit SqliteMasterSearchBackend(QString section, CatalogDatabase* database = nullptr);

    const QString& section() const { return _section; }
    LatestWinsRunner& runner() { return _runner; }

    // A page, or none when the request became stale.
    QCoro::Task<std::optional<MasterSearchPage>> search(QString query, int limit, int offset, Options options = {});

private:
    static QCoro::Task<std::optional<MasterSearchPage>> searchJob(CatalogDatabase* db, QString section,
                                                                  QStringList tokens, QStringList excluded,
                                                                  bool hideArabic, int limit, int offset,
                                                                  std::function<bool()> callerStale,
                                                                  LatestWinsRunner::IsStale runnerStale);

    QString _section;
    CatalogDatabase* _db;
    LatestWinsRunner _runner;
};
