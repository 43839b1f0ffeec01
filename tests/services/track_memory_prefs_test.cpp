/*
 * Tests the audio and subtitle choices that are kept between runs. An audio pick goes into the
 * static memory of AudioPrefs, waits for a debounce timer, and is then encoded to text that
 * StorageService keeps in a Prefs file; subtitle settings are written without that timer. Both
 * memories are static, so the fixture resets and reinstalls them around each test. Stored values
 * come in only through ensureLoaded(), and several tests depend on what happens before that call.
 */
#include "services/audio_prefs.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "services/subtitle_prefs.h"
#include "support/test_support.h"
#include "utils/app_lifecycle.h"
#include "utils/audio_memory_policy.h"

#include <QCryptographicHash>
#include <QSignalSpy>

#include <gtest/gtest.h>

using olvotest::TempDir;

namespace {

// A one-shot timer that fires only when the test says so.
struct ManualTimer {
    int started = 0;
    int lastMs = 0;
    // Empty when no timer is waiting, either because it fired or because it was cancelled.
    std::function<void()> pending;

    // The returned starter keeps a pointer to this object, so the ManualTimer has to outlive its
    // use by AudioPrefs. A new start replaces the callback that was waiting.
    AudioPrefs::TimerStart start()
    {
        return [this](int ms, std::function<void()> fire) {
            ++started;
            lastMs = ms;
            pending = std::move(fire);
            // Cancelling drops whatever callback is waiting at that moment, not only the one this
            // start put there.
            return std::function<void()>([this] { pending = {}; });
        };
    }
    void fire()
    {
        // The callback is moved out and the slot cleared before the call. If the callback starts
        // the timer again, the new callback is then not wiped out.
        auto f = std::move(pending);
        pending = {};
        if (f)
            f();
    }
};

// Gives each test its own directory and store. The storage object works on the Prefs object, so
// prefs is declared first and destroyed after it.
class TrackMemoryPrefs : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    // The static memories live longer than the fixture, so their pointers to storage are taken out
    // before the members are destroyed.
    void TearDown() override
    {
        AudioPrefs::reset();
        AudioPrefs::install(nullptr);
        SubtitlePrefs::reset();
        SubtitlePrefs::install(nullptr);
    }
    // (Re)opens the store from its file, as a new process would.
    void open()
    {
        // The memories are reset before the storage they point to goes away.
        AudioPrefs::reset();
        SubtitlePrefs::reset();
        storage.reset();
        // The new Prefs is built while the old one still exists, so unsaved changes must reach the
        // file first or the reopened store would miss them. The first call has no old store to
        // flush.
        if (prefs)
            prefs->flush();
        prefs = std::make_unique<Prefs>(dir.file("prefs.json"));
        storage = std::make_unique<StorageService>(prefs.get());
        AudioPrefs::install(storage.get(), timer.start());
        SubtitlePrefs::install(storage.get());
    }
    // A missing value and an empty one both read as empty here.
    QString stored() const { return storage->getAudioMem().value_or(QString()); }
    // The hash for the key "m|title <i>", so hash(0) belongs to the same title as a lookup of
    // "m|title 0".
    static QString hash(int i) { return AudioPrefs::hashOf(QStringLiteral("m|title %1").arg(i)); }

    TempDir dir;
    ManualTimer timer;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StorageService> storage;
};

TEST_F(TrackMemoryPrefs, HashesAreUtf8Sha1Prefixes)
{
    // The key is the first 12 hex digits of the SHA-1 digest.
    EXPECT_EQ(AudioPrefs::hashOf(QStringLiteral("abc")), QStringLiteral("a9993e364706"));
    // Non-Latin-1 text hashes its UTF-8 bytes.
    EXPECT_EQ(AudioPrefs::hashOf(QString::fromUtf8("m|日本")),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray("m|\xe6\x97\xa5\xe6\x9c\xac"), QCryptographicHash::Sha1)
                                      .toHex()
                                      .left(12)));
}

TEST_F(TrackMemoryPrefs, DecodeRejections)
{
    const QString h = hash(1);
    const QString k = QStringLiteral("0123abcd");
    struct Case {
        const char* name;
        QString text;
        // Expected entries in order, oldest first.
        QList<std::pair<QString, AudioMemo>> want;
    };
    // Most texts break a single rule, so a failure points at that rule. The over-long text is
    // otherwise valid, which shows that its length alone gets it rejected. With a repeated hash
    // the last language wins: "fr" is dropped and "it" goes after "de".
    const QList<Case> cases{
        {"valid", QStringLiteral(R"({"v":1,"e":[["%1","fr","%2"],["%3","en"]]})").arg(h, k, hash(2)),
         {{h, {"fr", k}}, {hash(2), {"en", ""}}}},
        {"hash of 11 characters", QStringLiteral(R"({"v":1,"e":[["%1","fr"]]})").arg(h.left(11)), {}},
        {"upper-case language", QStringLiteral(R"({"v":1,"e":[["%1","EN"]]})").arg(h), {}},
        {"four items", QStringLiteral(R"({"v":1,"e":[["%1","fr","%2","x"]]})").arg(h, k), {}},
        {"bad label key text loses only the key", QStringLiteral(R"({"v":1,"e":[["%1","fr","XYZ"]]})").arg(h),
         {{h, {"fr", ""}}}},
        {"label key of the wrong type", QStringLiteral(R"({"v":1,"e":[["%1","fr",7]]})").arg(h), {}},
        {"repeated hash moves to the end",
         QStringLiteral(R"({"v":1,"e":[["%1","fr"],["%2","de"],["%1","it"]]})").arg(h, hash(2)),
         {{hash(2), {"de", ""}}, {h, {"it", ""}}}},
        {"other version", QStringLiteral(R"({"v":2,"e":[["%1","fr"]]})").arg(h), {}},
        {"version as text", QStringLiteral(R"({"v":"1","e":[["%1","fr"]]})").arg(h), {}},
        {"entries not a list", QStringLiteral(R"({"v":1,"e":{}})"), {}},
        {"not an object", QStringLiteral(R"([1,2])"), {}},
        {"broken JSON", QStringLiteral(R"({"v":1,"e":[)"), {}},
        {"empty", QString(), {}},
        {"over 24576 characters",
         QStringLiteral(R"({"v":1,"e":[["%1","fr"]],"pad":"%2"})").arg(h, QString(24600, u'x')), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioPrefs::decode(c.text), c.want) << c.name;
    EXPECT_TRUE(AudioPrefs::decode(std::nullopt).isEmpty());
}

TEST_F(TrackMemoryPrefs, RememberIsDebouncedAndSurvivesARestart)
{
    ASSERT_TRUE(AudioPrefs::ensureLoaded());
    const QString key = QStringLiteral("s|sample show");
    AudioPrefs::remember(key, "fr", AudioLanguages::labelKey("Surround 5.1"));
    // The invalid label key costs only the key: the pick is kept, and reads back after the restart
    // as "de" with an empty key.
    AudioPrefs::remember(QStringLiteral("m|other"), "de", "not a key");
    AudioPrefs::remember(key, "FR", ""); // not a language code: ignored
    AudioPrefs::remember(std::nullopt, "fr", "");
    // Only the two accepted picks start the timer; the two ignored calls leave it alone.
    EXPECT_EQ(timer.started, 2);
    EXPECT_EQ(timer.lastMs, AudioPrefs::kFlushDelayMs);
    EXPECT_TRUE(stored().isEmpty()); // nothing written within the debounce
    timer.fire();
    EXPECT_FALSE(stored().isEmpty());

    // The static memory is emptied here, so what the lookups find afterwards must have come from
    // the file.
    open();
    EXPECT_EQ(AudioPrefs::lookup(key), std::nullopt); // not loaded yet
    ASSERT_TRUE(AudioPrefs::ensureLoaded());
    EXPECT_EQ(AudioPrefs::lookup(key), (AudioMemo{"fr", AudioLanguages::labelKey("Surround 5.1")}));
    EXPECT_EQ(AudioPrefs::lookup(QStringLiteral("m|other")), (AudioMemo{"de", ""}));
    EXPECT_EQ(AudioPrefs::lookup(QStringLiteral("m|never")), std::nullopt);
}

TEST_F(TrackMemoryPrefs, QuitFlushesAPendingPick)
{
    ASSERT_TRUE(AudioPrefs::ensureLoaded());
    AudioPrefs::remember(QStringLiteral("m|late pick"), "it", "");
    ASSERT_TRUE(AudioPrefs::flushPending());
    // Detaching has to write the pick although the timer never fires. The state then goes back to
    // resumed because AppLifecycle is shared by the whole process.
    AppLifecycle::instance().setState(AppLifecycleState::detached);
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    EXPECT_FALSE(AudioPrefs::flushPending());

    open();
    ASSERT_TRUE(AudioPrefs::ensureLoaded());
    EXPECT_EQ(AudioPrefs::lookup(QStringLiteral("m|late pick")), (AudioMemo{"it", ""}));
}

TEST_F(TrackMemoryPrefs, LoadMergeKeepsPicksMadeBeforeIt)
{
    storage->setAudioMem(AudioPrefs::encode({{AudioPrefs::hashOf("m|a"), {"en", ""}}, {AudioPrefs::hashOf("m|b"), {"de", ""}}}));
    AudioPrefs::remember(QStringLiteral("m|a"), "fr", ""); // before the load
    ASSERT_TRUE(AudioPrefs::ensureLoaded());
    // The early pick replaces the stored "en" and counts as the most recent use, so "a" moves
    // behind "b".
    const auto entries = AudioPrefs::entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].first, AudioPrefs::hashOf("m|b"));
    EXPECT_EQ(entries[1], std::make_pair(AudioPrefs::hashOf("m|a"), AudioMemo{"fr", ""}));
}

TEST_F(TrackMemoryPrefs, LeastRecentlyUsedBeyond200)
{
    QList<std::pair<QString, AudioMemo>> full;
    // Entries are stored oldest first, which makes title 0 the next to be dropped.
    for (int i = 0; i < AudioPrefs::kMaxEntries; ++i)
        full.append({hash(i), {"en", ""}});
    storage->setAudioMem(AudioPrefs::encode(full));
    ASSERT_TRUE(AudioPrefs::ensureLoaded());

    // A lookup makes title 0 the most recent; title 1 is then the oldest.
    ASSERT_TRUE(AudioPrefs::lookup(QStringLiteral("m|title 0")));
    // This is entry 201, so title 1 is dropped. Titles 2 to 199, then title 0 and the new one make
    // 198 + 1 + 1 = 200.
    AudioPrefs::remember(QStringLiteral("m|new"), "fr", "");
    timer.fire();

    const auto stored = AudioPrefs::decode(storage->getAudioMem());
    ASSERT_EQ(stored.size(), AudioPrefs::kMaxEntries);
    EXPECT_EQ(stored.front().first, hash(2));
    EXPECT_EQ(stored[stored.size() - 2].first, hash(0));
    EXPECT_EQ(stored.back().first, AudioPrefs::hashOf("m|new"));
    // A full memory has to stay under the size limit, because decode() rejects over-long text as a
    // whole and every pick would be lost.
    EXPECT_LT(AudioPrefs::encode(stored).size(), AudioPrefs::kMaxStoredChars);
}

TEST_F(TrackMemoryPrefs, DamagedStoreGivesAnEmptyMemoryThatTheNextWriteReplaces)
{
    storage->setAudioMem(QStringLiteral("{not json"));
    // Damaged text still counts as loaded; a false result here would mean the memory never becomes
    // usable.
    ASSERT_TRUE(AudioPrefs::ensureLoaded());
    EXPECT_TRUE(AudioPrefs::entries().isEmpty());
    AudioPrefs::remember(QStringLiteral("m|x"), "es", "");
    // Writes at once without the timer and leaves nothing pending.
    AudioPrefs::flushNow();
    EXPECT_EQ(AudioPrefs::decode(storage->getAudioMem()).size(), 1);
    EXPECT_FALSE(AudioPrefs::flushPending());
}

TEST_F(TrackMemoryPrefs, SubtitleLoadValidatesAndCanonicalises)
{
    struct Case {
        const char* name;
        // An empty optional leaves the key out of the store, so the defaults are tested as well.
        std::optional<QString> lang;
        std::optional<qint64> size;
        std::optional<qint64> color;
        std::optional<bool> box;
        QString wantLang;
        SubtitleStyle want;
    };
    const Case cases[] = {
        {"nothing stored", {}, {}, {}, {}, "", SubtitleStyle{}},
        {"raw tag reads canonical", QStringLiteral("eng"), 2, 1, false, "en",
         {SubtitleSize::large, SubtitleColor::yellow, false}},
        {"out of range falls back", QStringLiteral("English"), 5, -1, {}, "", SubtitleStyle{}},
        {"small and white", QStringLiteral("fr"), 0, 0, true, "fr", {SubtitleSize::small, SubtitleColor::white, true}},
    };
    for (const Case& c : cases) {
        // The cases share one store, so values left by the previous case are removed first.
        prefs->remove("sub_lang");
        prefs->remove("sub_size");
        prefs->remove("sub_color");
        prefs->remove("sub_box");
        if (c.lang)
            storage->setSubLang(*c.lang);
        if (c.size)
            storage->setSubSize(*c.size);
        if (c.color)
            storage->setSubColor(*c.color);
        if (c.box)
            storage->setSubBox(*c.box);
        // Drops the values in memory, so that ensureLoaded() reads the store again.
        SubtitlePrefs::reset();
        ASSERT_TRUE(SubtitlePrefs::ensureLoaded());
        EXPECT_EQ(SubtitlePrefs::language(), c.wantLang) << c.name;
        EXPECT_EQ(SubtitlePrefs::style().value(), c.want) << c.name;
    }
}

TEST_F(TrackMemoryPrefs, SubtitleSettersBeforeLoadWinAndAreWritten)
{
    storage->setSubLang("de");
    storage->setSubColor(0);
    storage->setSubSize(2);
    QSignalSpy changed(&SubtitlePrefs::style(), &SubtitleStyleNotifier::changed);
    // Set before the load, so yellow must win over the stored colour 0 and also replace it in the
    // store. The size was not touched and still comes from the store.
    SubtitlePrefs::setColor(SubtitleColor::yellow);
    SubtitlePrefs::rememberLanguage("fre");
    SubtitlePrefs::rememberLanguage("und"); // no language: nothing changes
    ASSERT_TRUE(SubtitlePrefs::ensureLoaded());
    EXPECT_EQ(SubtitlePrefs::language(), "fr");
    EXPECT_EQ(SubtitlePrefs::style().value(), (SubtitleStyle{SubtitleSize::large, SubtitleColor::yellow, true}));
    EXPECT_EQ(changed.count(), 2); // the colour, then the loaded size
    EXPECT_EQ(storage->getSubLang(), QStringLiteral("fr"));
    EXPECT_EQ(storage->getSubColor(), 1);

    SubtitlePrefs::forgetLanguage();
    // Forgetting removes the key; it does not store an empty language.
    EXPECT_EQ(storage->getSubLang(), std::nullopt);
    SubtitlePrefs::setBox(false);
    SubtitlePrefs::setSize(SubtitleSize::small);
    // The colour set before the first load must survive the reopening too, along with the new box
    // and size.
    open();
    ASSERT_TRUE(SubtitlePrefs::ensureLoaded());
    EXPECT_EQ(SubtitlePrefs::language(), "");
    EXPECT_EQ(SubtitlePrefs::style().value(), (SubtitleStyle{SubtitleSize::small, SubtitleColor::yellow, false}));
}

} // namespace
