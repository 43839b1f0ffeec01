// Master search over the catalogue database and the latest-wins runner that
// every search goes through.
#include "services/master_search.h"

#include "services/catalog_test_support.h"
#include "utils/async_result.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace cattest;
using olvotest::run;
using olvotest::TempDir;

namespace {

// A job that waits for the test to finish it, and notes that it started.
struct Gate {
    // Shared with the waiting job, so the test can complete or fail it from outside while the
    // coroutine is suspended on it.
    std::shared_ptr<AsyncResult<int>> result = std::make_shared<AsyncResult<int>>();
    bool started = false;
    // The runner's own staleness check, kept so that the test can ask it at any later moment.
    LatestWinsRunner::IsStale isStale;
};

// Takes the gate by pointer, so the gate must outlive the job. Both fields are set before the
// first suspension: once started is true, isStale can be called.
QCoro::Task<int> gatedJob(Gate* gate, LatestWinsRunner::IsStale isStale)
{
    gate->started = true;
    gate->isStale = std::move(isStale);
    int v = co_await AsyncResult<int>::wait(gate->result);
    co_return v;
}

// Runs `task` without waiting and records its outcome.
template <typename T>
struct Outcome {
    // With done set, an empty value and no throw mean that the caller was answered with none.
    bool done = false;
    std::optional<T> value;
    bool threw = false;
};
template <typename T>
QCoro::Task<void> track(QCoro::Task<std::optional<T>> task, std::shared_ptr<Outcome<T>> out)
{
    // Nobody awaits this coroutine, so an exception has to be caught and noted here or the test
    // would not see it.
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        out->threw = true;
    }
    // Set last, so a test that waits for done can read value and threw straight away.
    out->done = true;
}
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<std::optional<T>> task)
{
    // The coroutine holds a second reference, so the outcome stays valid whichever of the test and
    // the task ends first.
    auto out = std::make_shared<Outcome<T>>();
    // The returned task is dropped on purpose: a QCoro coroutine starts running when called and
    // goes on after its Task object is gone.
    track<T>(std::move(task), out);
    return out;
}

LatestWinsRunner::Job<int> jobOf(Gate& g)
{
    Gate* p = &g;
    // The lambda is no coroutine itself; it passes the pointer to gatedJob as a parameter, which
    // is copied into the coroutine frame. Captures of a coroutine lambda would die with the
    // lambda.
    return [p](LatestWinsRunner::IsStale s) { return gatedJob(p, std::move(s)); };
}

} // namespace

TEST(LatestWinsRunner, OnlyTheNewestRequestIsAnswered)
{
    LatestWinsRunner runner;
    Gate a, b, c;
    auto ra = start<int>(runner.run<int>(jobOf(a)));
    // The runner was idle, so the job began inside run itself, before any turn of the event loop.
    EXPECT_TRUE(a.started);
    EXPECT_TRUE(runner.running());
    auto rb = start<int>(runner.run<int>(jobOf(b)));
    EXPECT_FALSE(rb->done);
    EXPECT_TRUE(a.isStale()); // a newer request exists
    // C replaces the waiting B at once: B's caller gets none, B never starts.
    auto rc = start<int>(runner.run<int>(jobOf(c)));
    // A is still held at its gate here, so B's answer cannot depend on A finishing.
    ASSERT_TRUE(olvotest::waitUntil([&] { return rb->done; }));
    EXPECT_FALSE(rb->value.has_value());
    EXPECT_FALSE(ra->done);
    EXPECT_FALSE(b.started);
    EXPECT_FALSE(c.started);
    // A runs to its end, but its caller gets none; then C runs.
    a.result->complete(1);
    ASSERT_TRUE(olvotest::waitUntil([&] { return ra->done && c.started; }));
    EXPECT_FALSE(ra->value.has_value());
    EXPECT_FALSE(c.isStale());
    c.result->complete(3);
    ASSERT_TRUE(olvotest::waitUntil([&] { return rc->done; }));
    EXPECT_EQ(rc->value, std::optional<int>(3));
    EXPECT_FALSE(runner.running());
    // Counts requests, not started jobs: B raised it too, although it never ran.
    EXPECT_EQ(runner.sequence(), 3u);
}

TEST(LatestWinsRunner, FailuresReachOnlyACurrentCaller)
{
    LatestWinsRunner runner;
    Gate a, b;
    auto ra = start<int>(runner.run<int>(jobOf(a)));
    a.result->fail(std::make_exception_ptr(std::runtime_error("boom")));
    ASSERT_TRUE(olvotest::waitUntil([&] { return ra->done; }));
    // No newer request exists, so the error itself reaches the caller.
    EXPECT_TRUE(ra->threw);

    // A failure after a newer request: none, not the error.
    Gate c;
    // The same runner again: the failure before must have left it idle, or B would wait and C
    // would never start.
    auto rb = start<int>(runner.run<int>(jobOf(b)));
    auto rc = start<int>(runner.run<int>(jobOf(c)));
    b.result->fail(std::make_exception_ptr(std::runtime_error("late")));
    ASSERT_TRUE(olvotest::waitUntil([&] { return rb->done && c.started; }));
    EXPECT_FALSE(rb->threw);
    EXPECT_FALSE(rb->value.has_value());
    c.result->complete(7);
    ASSERT_TRUE(olvotest::waitUntil([&] { return rc->done; }));
    EXPECT_EQ(rc->value, std::optional<int>(7));
}

TEST(MasterSearch, SqlTokensKeepTheQuerysOwnLetters)
{
    struct Case {
        QString query;
        QStringList tokens;
    };
    // Each of these characters takes two UTF-16 units. The limit of 64 counts characters, so 128
    // units remain and no pair is split.
    const QString cp70 = QString::fromUtf8("😀").repeated(70);
    // Duplicates are compared with their case: the third word repeats the first and is dropped,
    // while "matrix" stays beside "Matrix". Of seven words the first six are kept, and the wide
    // spaces U+2003 and U+3000 separate words like a tab does.
    const Case cases[] = {
        {QStringLiteral("   "), {}},
        {QStringLiteral("  a  "), {QStringLiteral("a")}},
        {QStringLiteral("Matrix matrix Matrix"), {QStringLiteral("Matrix"), QStringLiteral("matrix")}},
        {QStringLiteral("a b c d e f g"), {"a", "b", "c", "d", "e", "f"}},
        {QStringLiteral("x\u2003y\u3000z\tw"), {"x", "y", "z", "w"}},
        {cp70, {QString::fromUtf8("😀").repeated(64)}},
        {QString(70, QLatin1Char('q')), {QString(64, QLatin1Char('q'))}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sqlSearchTokens(c.query), c.tokens) << c.query.left(20).toStdString();
}

// Searches a real database of 301 films in a temporary folder, filled anew for each test.
class SqlMasterSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        QList<Channel> items;
        // The id equals the number in the name, so a test can work out a row's category from its
        // id: multiples of 3 are "Drama", the others have none.
        for (int i = 0; i < 300; ++i)
            items.append(item(QString::number(i), QStringLiteral("Matrix %1").arg(i), QStringLiteral("http://h/m%1").arg(i),
                              i % 3 == 0 ? QStringLiteral("Drama") : QString(), std::nullopt, std::nullopt,
                              QStringLiteral("movie")));
        items.append(item("x", QStringLiteral("Robert'); DROP TABLE channels;--"), "http://h/x", "Drama", std::nullopt,
                          std::nullopt, "movie"));
        run(db.replaceSection(QStringLiteral("movies"), items));
    }
    // The order matters: db opens in dir and backend points at db, and members are destroyed in
    // reverse, so the folder goes last.
    TempDir dir;
    CatalogDatabase db{dir.path()};
    SqliteMasterSearchBackend backend{QStringLiteral("movies"), &db};
};

TEST_F(SqlMasterSearch, PagesCountNothingAndContinueAtTheirEnd)
{
    auto shortPage = run(backend.search(QStringLiteral("  a  "), 60, 0));
    ASSERT_TRUE(shortPage);
    // The length is judged after trimming: one letter between spaces is still one letter.
    EXPECT_EQ(shortPage->state, MasterSearchState::tooShort);

    auto p = run(backend.search(QStringLiteral("matrix"), 60, 120));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->state, MasterSearchState::ok);
    EXPECT_EQ(p->rows.size(), 60);
    EXPECT_EQ(p->offset, 120);
    EXPECT_EQ(p->end, 180);
    // The total is not counted; -1 says so, and hasMore alone tells whether to go on.
    EXPECT_EQ(p->total, -1);
    EXPECT_TRUE(p->hasMore);
    EXPECT_FALSE(p->capped);
    p = run(backend.search(QStringLiteral("matrix"), 60, p->end));
    EXPECT_EQ(p->offset, 180);
    p = run(backend.search(QStringLiteral("matrix"), 60, 240));
    EXPECT_EQ(p->rows.size(), 60);
    // 240 + 60 reaches the 300th and last match. The page is full, yet nothing follows it, so a
    // full page alone must not be taken as a sign of more.
    EXPECT_FALSE(p->hasMore);
    p = run(backend.search(QStringLiteral("matrix"), 60, -5));
    EXPECT_EQ(p->offset, 0);

    // Rows carry the item, its category ("Uncategorized" without one) and ord.
    p = run(backend.search(QStringLiteral("matrix 12"), 60, 0));
    ASSERT_FALSE(p->rows.isEmpty());
    for (const MasterSearchRow& r : p->rows) {
        EXPECT_TRUE(r.channel.name.contains(QStringLiteral("12")));
        // For example, "Matrix 12" is Drama because 12 divides by 3, while "Matrix 112" leaves 1
        // and is Uncategorized.
        const int i = r.channel.id.toInt();
        EXPECT_EQ(r.categoryName, i % 3 == 0 ? QStringLiteral("Drama") : QStringLiteral("Uncategorized"));
    }

    // Excluded categories are left out.
    SqlMasterSearchOptions o;
    o.excludeCategories = {QStringLiteral("Drama")};
    p = run(backend.search(QStringLiteral("matrix 12"), 60, 0, o));
    for (const MasterSearchRow& r : p->rows)
        EXPECT_NE(r.categoryName, QStringLiteral("Drama"));
}

TEST_F(SqlMasterSearch, UserTextIsBoundNeverRun)
{
    const QStringList queries{QStringLiteral("Robert'); DROP TABLE channels;--"), QStringLiteral("%%"),
                              QStringLiteral("_ _ _"), QStringLiteral("*[a-z]?"), QString::fromUtf8("ماتريكس \u202E😀"),
                              QString(5000, QLatin1Char('m')), QStringLiteral("\\' \" `"), QStringLiteral("\xD800x")};
    for (const QString& q : queries) {
        auto p = run(backend.search(q, 60, 0));
        ASSERT_TRUE(p) << q.left(20).toStdString();
        // Any answer but an error will do, since most of these texts match no name.
        EXPECT_NE(p->state, MasterSearchState::error) << q.left(20).toStdString();
    }
    auto injected = run(backend.search(QStringLiteral("DROP TABLE"), 60, 0));
    ASSERT_EQ(injected->rows.size(), 1);
    EXPECT_EQ(injected->rows.first().channel.id, QStringLiteral("x"));
    // Wildcards are matched as letters: nothing is named with "%".
    EXPECT_TRUE(run(backend.search(QStringLiteral("%%"), 60, 0))->rows.isEmpty());
    // 300 numbered films and the one with SQL in its name: the table is still there with its rows.
    EXPECT_EQ(rawRows(db, QStringLiteral("SELECT COUNT(*) FROM channels")).first().first(), QStringLiteral("301"));
}

TEST_F(SqlMasterSearch, StaleCallersGetNone)
{
    // Fresh at the first look, stale at the next.
    int looks = 0;
    SqlMasterSearchOptions o;
    // The first call answers false and the second true, so the request goes stale while the search
    // is under way.
    o.isStale = [&looks] { return ++looks > 1; };
    EXPECT_FALSE(run(backend.search(QStringLiteral("matrix"), 60, 0, o)).has_value());
    EXPECT_GE(looks, 2);

    // Of two searches in a row, only the second is answered. The database
    // thread is held so that the first is surely still running.
    std::atomic<bool> release{false};
    // The lambda occupies the database thread until release is set, so neither search below can
    // finish before both have been asked for.
    auto hold = db.withConnection([&release](SqliteDb&) {
        while (!release.load())
            QThread::msleep(1);
    });
    auto first = backend.search(QStringLiteral("matrix 1"), 60, 0);
    auto second = backend.search(QStringLiteral("matrix 2"), 60, 0);
    // Must come before the first wait: the held thread would otherwise never serve the searches.
    release = true;
    EXPECT_FALSE(run(std::move(first)).has_value());
    auto page = run(std::move(second));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->rows.first().channel.name.startsWith(QStringLiteral("Matrix 2")));
    // The held operation reads release by reference, so it has to end before this scope does.
    run(std::move(hold));
}
