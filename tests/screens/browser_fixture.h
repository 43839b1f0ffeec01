/*
 * Builds a BrowserScreenState whose data comes from temporary directories, a local panel server or
 * a catalogue set by the test, while time, frames and delays wait for the test to move them.
 * SetUp() wires the loader and installs the fake clock; sources() then hands the screen its parts,
 * plus hooks that write into the fixture's own lists. A test prepares its data and the fixture's
 * fields first, opens a screen, waits with settle() and then runs the recorded delays to let
 * debounced work happen.
 */
#pragma once

// The browser screen's state over real parts, shared by the browser tests
// that need the loader against the fixture panel, prepared stores written by
// the real writer and a real catalog.db. Frames and delays are stepped by hand.
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "screens/browser_parts.h"
#include "screens/browser_screen.h"
#include "services/adult_matcher.h"
#include "services/catalog_database.h"
#include "services/sqlite_db.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/playlist_service.h"
#include "services/prefs.h"
#include "services/prepared/prepared_store.h"
#include "support/test_support.h"
#include "utils/channel_sort.h"
#include "services/content_order_pref.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <QAbstractItemModelTester>

#include <atomic>

#include <gtest/gtest.h>

namespace browser_fixture {

// The password is a parameter so that a test can present the same address and user with different
// credentials.
inline AuthStatus xtreamRecord(const QString& base, const QString& pass = QStringLiteral("demo"))
{
    AuthStatus a;
    a.status = "ok";
    a.playlistType = "xtream";
    a.xtreamUrl = base;
    a.xtreamUsername = "demo";
    a.xtreamPassword = pass;
    return a;
}

inline AuthStatus m3uRecord()
{
    AuthStatus a;
    a.status = "ok";
    a.playlistType = "m3u";
    a.playlistUrl = "http://127.0.0.1:9/list.m3u";
    return a;
}

// Writes a prepared section: `n` titles per category, in category order.
inline PreparedMeta writePrepared(const QString& dir, const QString& key, const QList<std::pair<QString, int>>& cats,
                           bool providerOrder = true)
{
    QVector<PreparedRecord> records;
    QVector<PreparedCategory> categories;
    for (const auto& [name, n] : cats) {
        PreparedCategory c{name, {}};
        for (int i = 0; i < n; ++i) {
            PreparedRecord r;
            // The ordinal runs on across categories and doubles as id and stream number. With
            // {"Action", 5}, {"Drama", 40} the title "Drama 0003" gets ordinal 8, although it is
            // row 3 of its category.
            const int ord = int(records.size());
            r.id = QString::number(ord);
            // Pads the number to four digits (7 becomes "0007"), so text order equals number order
            // up to 9999.
            r.name = QStringLiteral("%1 %2").arg(name).arg(i, 4, 10, QLatin1Char('0'));
            r.streamUrl = QStringLiteral("http://h/%1/%2.mkv").arg(key).arg(ord);
            r.category = name;
            r.type = key == QLatin1String("series") ? QStringLiteral("series") : QStringLiteral("movie");
            c.ordinals.append(quint32(ord));
            records.append(r);
        }
        categories.append(c);
    }
    // Left empty when providerOrder is false; otherwise it maps each record to its own index.
    QVector<quint32> positions;
    if (providerOrder)
        for (int i = 0; i < records.size(); ++i)
            positions.append(quint32(i));
    return PreparedStoreWriter::writeAll(categories, dir, {}, positions, 0, records, key, 0);
}

// Section counts for the database path.
class CountStore : public SectionStore {
public:
    QHash<QString, int> counts;
    QCoro::Task<bool> replaceSectionIfChanged(QString, QList<Channel>) override { co_return false; }
    QCoro::Task<int> sectionCount(QString section) override { co_return counts.value(section); }
    // A section counts as synced as soon as it has an entry in counts, even one of 0; without an
    // entry there is no sync time.
    QCoro::Task<std::optional<qint64>> lastSyncMs(QString section) override
    {
        co_return counts.contains(section) ? std::optional<qint64>(1) : std::nullopt;
    }
};

// The flag is read through the pointer when the coroutine runs, so a test can switch the failure
// on and off between calls. The exception reaches whoever awaits the task.
inline QCoro::Task<QString> directoryUnless(std::atomic<bool>* failing, QString dir)
{
    if (failing->load())
        throw std::runtime_error("disk gone");
    co_return dir;
}

inline QCoro::Task<bool> refuse() { co_return false; }
inline QCoro::Task<void> done() { co_return; }

} // namespace browser_fixture
using namespace browser_fixture;

class BrowserFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        panel.install(server);
        playlists.setHttp(&http);
        playlists.setWorkDir(dir.path());
        loader.setPlaylistService(&playlists);
        loader.setHttp(&http);
        loader.setRetryPolicy({1, {}});
        loader.setStore(&counts);
        // Looks into prepDir at each request, so a store written after SetUp() is found too.
        loader.setPreparedInfo([this](QString section) -> QCoro::Task<std::optional<PreparedSectionInfo>> {
            return browser_parts::preparedInfo(prepDir.path(), section);
        });
        // The OK debounce is process-wide: every test starts later than the last.
        static qint64 later = 0;
        // The static offset grows by 100,000,000 ms per test while each fixture starts with a new
        // clock: the first test runs at +100,000,000, the second at +200,000,000.
        later += 100'000'000;
        clock.setNow(clock.nowMs() + later);
        Clock::install(&clock);
        guard.init();
        BrowserIndexCache::reset();
        ContentOrderPref::resetForTests();
    }
    void TearDown() override
    {
        // The installed clock is a member of this fixture, so the global pointer must go before
        // the object does.
        Clock::install(nullptr);
        ContentOrderPref::resetForTests();
    }

    BrowserSources sources()
    {
        BrowserSources s;
        // Evaluated at each call, so a test may swap fixedCatalog under an open screen. The tier
        // and the database are copied here instead and must be set before sources() is called.
        s.catalog = [this]() { return fixedCatalog ? fixedCatalog : loader.catalog(); };
        s.loader = &loader;
        s.prepared = &prepared;
        s.database = database ? database.get() : &goodDb;
        s.guard = &guard;
        s.frames = &frames;
        s.tier = tier;
        s.delay = [this](int ms, std::function<void()> fn) { delayed.push_back({ms, std::move(fn)}); };
        // Every request is recorded, but it reaches the loader only with forwardLoads set;
        // otherwise the test sees what was asked for and nothing loads.
        s.requestLoad = [this](CatalogSection section, bool force) {
            requests.append({section, force});
            if (forwardLoads) {
                auto t = loader.ensureSectionLoaded(section, force);
                QCoro::connect(std::move(t), &loader, []() {});
            }
        };
        s.guideUrl = [](const PlaylistDataPtr&, const std::optional<AuthStatus>&) -> std::optional<QString> {
            return QStringLiteral("http://127.0.0.1:1/guide.xml");
        };
        s.restoreGuide = [this](QString url) { guideRestores.append(url); };
        s.snack = [this](QString text) { snacks.append(text); };
        return s;
    }

    std::unique_ptr<BrowserScreenState> open(ContentSection section)
    {
        auto state = std::make_unique<BrowserScreenState>();
        state->setSources(sources());
        state->setSection(section);
        state->start();
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            state->itemModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            state->categoryModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        return state;
    }

    // Runs the recorded delays (the fake clock's 120 ms and 2 s).
    void runDelays()
    {
        // The list is taken out first because a callback may record a new delay. That one waits
        // for the next call instead of changing the vector being walked.
        auto now = std::move(delayed);
        delayed.clear();
        for (auto& d : now)
            d.fn();
    }

    // Runs the recorded delays shorter than `ms` (a debounce that a real
    // timer would have fired meanwhile); the longer ones stay.
    void runDelaysBelow(int ms)
    {
        // The comparison is strict: with ms = 4000 the delays of 120 and 2000 run and one of
        // exactly 4000 stays. The kept ones go back before any callback runs, so new delays are
        // appended to them.
        std::vector<Delayed> now, later;
        for (auto& d : delayed)
            (d.ms < ms ? now : later).push_back(std::move(d));
        delayed = std::move(later);
        for (auto& d : now)
            d.fn();
    }

    // No read of the screen's data under way.
    static bool idle(const BrowserScreenState& s) { return s.dataReady() && !s.dbBusy() && !s.dbFetching(); }
    bool settle(BrowserScreenState& s)
    {
        return olvotest::waitUntil([&] { return idle(s); }, 30000);
    }

    // Declaration order matters from here on: prepared, goodDb and prefs take their paths from the
    // two directories, and loader is destroyed before the http, playlists and counts objects it
    // points to.
    olvotest::TempDir dir;
    olvotest::TempDir prepDir;
    FixtureServer server;
    XtreamPanel panel;
    HttpClient http;
    PlaylistService playlists;
    CountStore counts;
    CatalogSectionLoader loader;
    PreparedCatalogService prepared{prepDir.path()};
    CatalogDatabase goodDb{dir.path()};
    // When set, it takes the place of goodDb. The screen gets a raw pointer, so the object has to
    // outlive the screen.
    std::unique_ptr<CatalogDatabase> database;
    ManualClock clock;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    ManualFrameScheduler frames;
    std::optional<DeviceTier> tier = DeviceTier::mid;
    PlaylistDataPtr fixedCatalog;
    bool forwardLoads = false;
    struct Delayed {
        int ms;
        std::function<void()> fn;
    };
    std::vector<Delayed> delayed;
    QList<std::pair<CatalogSection, bool>> requests;
    QStringList guideRestores;
    QStringList snacks;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

