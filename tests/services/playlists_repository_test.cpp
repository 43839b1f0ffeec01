/*
 * Checks how the playlists repository takes in a list, which kind of change it reports, what it
 * stores in prefs and how it maps playlists and stream URLs to scope suffixes. The fixture
 * restores the repository from a fresh prefs file and gives it a clock the test can move. Tests
 * then apply small hand-built lists and compare the getters, the stored keys and the number of
 * changed signals. restore() has to run before anything is stored, since it hands over the prefs.
 * One test takes its list from a local fixture server instead.
 */
#include "services/api_service.h"
#include "services/playlists_repository.h"
#include "services/prefs.h"

#include "fixture/backend_account_fixture.h"
#include "fixture/fixture_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

PlaylistEntry xtream(const QString& id, const QString& name, const QString& host = QStringLiteral("http://p.example:8080"),
                     const QString& user = QStringLiteral("u"), const QString& pass = QStringLiteral("p"))
{
    PlaylistEntry e;
    e.id = id;
    e.name = name;
    e.type = PlaylistType::xtream;
    e.url = host;
    // The host fills both address fields, so changing that one argument gives a different source.
    e.xtreamUrl = host;
    e.username = user;
    e.password = pass;
    return e;
}

PlaylistEntry m3u(const QString& id, const QString& url)
{
    PlaylistEntry e;
    e.id = id;
    // The type is left at its default, and the login exists just as query parameters inside the
    // URL.
    e.name = id;
    e.url = url;
    return e;
}

PlaylistsSnapshot listOf(const QList<PlaylistEntry>& entries, std::optional<QString> defaultId = std::nullopt)
{
    // The remaining arguments are fixed, so two lists built here differ in their entries and
    // default id alone.
    return PlaylistsSnapshot::normalised(entries, defaultId, std::nullopt, 10, false, 0);
}

PlaylistsSnapshot abc()
{
    // The default is the second entry on purpose: a test can then tell "took the default" from
    // "took the first".
    return listOf({xtream("a", "A"), xtream("b", "B", "http://q.example"), xtream("c", "C")}, QStringLiteral("b"));
}

class PlaylistsRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.file(QStringLiteral("prefs.json")));
        // The lambda reads now at the time of the call, so a test moves the clock by changing the
        // field.
        repo.clockMs = [this] { return now; };
        repo.restore(prefs.get());
    }

    olvotest::TempDir dir;
    std::unique_ptr<Prefs> prefs;
    // Declared after prefs and dir, so it is destroyed before them. It was given a raw pointer to
    // prefs, which must not go first.
    PlaylistsRepository repo;
    qint64 now = 1'700'000'000'000;
};

TEST_F(PlaylistsRepositoryTest, FirstListMakesItsDefaultActiveAndOwnerOfLegacyKeysAndCatalogue)
{
    QSignalSpy spy(&repo, &PlaylistsRepository::changed);
    const PlaylistsChange change = repo.apply(abc());
    EXPECT_EQ(change.kind, PlaylistsChangeKind::listChanged);
    EXPECT_EQ(change.toString(), QStringLiteral("PlaylistsChange(listChanged)"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(repo.activeId(), QStringLiteral("b"));
    EXPECT_EQ(repo.legacyScopeOwner(), QStringLiteral("b"));
    // A second abc() yields the same key, so the key depends on the entry's content and not on the
    // object.
    EXPECT_EQ(repo.catalogOwner(), abc().byId(QStringLiteral("b"))->identityKey());
    EXPECT_EQ(prefs->getString(PlaylistsRepository::kActiveKey), QStringLiteral("b"));
    EXPECT_EQ(prefs->getString(PlaylistsRepository::kLegacyOwnerKey), QStringLiteral("b"));
    EXPECT_EQ(prefs->getInt(PlaylistsRepository::kCheckedAtKey), now);
    EXPECT_EQ(repo.count(), 3);
    EXPECT_TRUE(repo.chipVisible(false));
    EXPECT_FALSE(repo.chipVisible(true));

    const QJsonObject stored = QJsonDocument::fromJson(prefs->getString(PlaylistsRepository::kListKey)->toUtf8()).object();
    EXPECT_EQ(stored.value("v").toInt(), 1);
    EXPECT_EQ(stored.value("playlists").toArray().size(), 3);
    EXPECT_EQ(stored.value("default_playlist_id").toString(), QStringLiteral("b"));
}

TEST_F(PlaylistsRepositoryTest, SameListAgainIsNoneWithoutNotificationButRestamped)
{
    repo.apply(abc());
    QSignalSpy spy(&repo, &PlaylistsRepository::changed);
    now += 60'000;
    EXPECT_EQ(repo.apply(abc()).kind, PlaylistsChangeKind::none);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(repo.checkedAtMs(), now);
    EXPECT_EQ(repo.snapshot()->fetchedAtMs, now);
    const QJsonObject stored = QJsonDocument::fromJson(prefs->getString(PlaylistsRepository::kListKey)->toUtf8()).object();
    // Compared as double because the value is far beyond the range of int; a double holds
    // 1,700,000,060,000 exactly.
    EXPECT_EQ(stored.value("fetched_at_ms").toDouble(), double(now));
}

TEST_F(PlaylistsRepositoryTest, ChangesOfTheActiveEntry)
{
    repo.apply(abc());
    QSignalSpy spy(&repo, &PlaylistsRepository::changed);

    // Only the active entry's password: same signature, other source.
    EXPECT_EQ(repo.apply(listOf({xtream("a", "A"), xtream("b", "B", "http://q.example", "u", "new"), xtream("c", "C")},
                                QStringLiteral("b")))
                  .kind,
              PlaylistsChangeKind::activeEdited);
    EXPECT_EQ(spy.count(), 0) << "the signature is unchanged and so is the active id";

    // The catalogue is loaded again from the new details: a rename is a list change.
    olvotest::run(repo.stampCatalogOwner(repo.active()->identityKey()));
    // The catalogue owner was just stamped with the key for the new password, so that password no
    // longer counts as an edit and the step from "B" to "B2" is what remains.
    EXPECT_EQ(repo.apply(listOf({xtream("a", "A"), xtream("b", "B2", "http://q.example", "u", "new"), xtream("c", "C")},
                                QStringLiteral("b")))
                  .kind,
              PlaylistsChangeKind::listChanged);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(PlaylistsRepositoryTest, NameOnlyChangeIsAListChange)
{
    repo.apply(abc());
    // The source of "b" is the same as before, so its new name does not make this an edit of the
    // active playlist.
    EXPECT_EQ(repo.apply(listOf({xtream("a", "A"), xtream("b", "Bee", "http://q.example"), xtream("c", "C")},
                                QStringLiteral("b")))
                  .kind,
              PlaylistsChangeKind::listChanged);
}

TEST_F(PlaylistsRepositoryTest, ActiveRemovedWithAndWithoutFallback)
{
    repo.apply(abc());
    QSignalSpy spy(&repo, &PlaylistsRepository::changed);

    // The fallback is "c", the default of the new list, although "a" comes first. The repository
    // proposes it but keeps "b" as the active id, which now has no entry behind it.
    PlaylistsChange c = repo.apply(listOf({xtream("a", "A"), xtream("c", "C")}, QStringLiteral("c")));
    EXPECT_EQ(c.kind, PlaylistsChangeKind::activeRemoved);
    EXPECT_EQ(c.fallbackId, QStringLiteral("c"));
    EXPECT_EQ(repo.activeId(), QStringLiteral("b")) << "the app core switches";
    EXPECT_FALSE(repo.active());
    EXPECT_EQ(spy.count(), 1);

    // No default named: the first entry.
    c = repo.apply(PlaylistsSnapshot::normalised({xtream("a", "A")}, std::nullopt, std::nullopt, 10, false, 0));
    EXPECT_EQ(c.fallbackId, QStringLiteral("a"));

    // With no entries left there is nothing to fall back to, so the removal comes without an id.
    c = repo.apply(listOf({}));
    EXPECT_EQ(c.kind, PlaylistsChangeKind::activeRemoved);
    EXPECT_FALSE(c.fallbackId);

    // Empty after empty.
    EXPECT_EQ(repo.apply(listOf({})).kind, PlaylistsChangeKind::none);
}

TEST_F(PlaylistsRepositoryTest, FirstEmptyListWithoutActiveIsAListChange)
{
    QSignalSpy spy(&repo, &PlaylistsRepository::changed);
    EXPECT_EQ(repo.apply(listOf({})).kind, PlaylistsChangeKind::listChanged) << "no stored list differs from an empty one";
    EXPECT_FALSE(repo.activeId());
    // No list at all differs from an empty list: it changes nothing, and the snapshot stored by
    // the line above is kept.
    EXPECT_EQ(repo.apply(std::nullopt).kind, PlaylistsChangeKind::none);
    ASSERT_TRUE(repo.snapshot());
}

TEST_F(PlaylistsRepositoryTest, EmptyListWithActiveButNoStoredListIsNone)
{
    // An active id without a stored list turns the empty list into no change. Without that id the
    // same list was a list change in the test above.
    olvotest::run(repo.setActive(QStringLiteral("x")));
    EXPECT_EQ(repo.apply(listOf({})).kind, PlaylistsChangeKind::none);
}

TEST_F(PlaylistsRepositoryTest, SetActiveDecidesLegacyOwnerOnceAndRemovesTheKeyForNone)
{
    QSignalSpy spy(&repo, &PlaylistsRepository::changed);
    // A blank id counts as none. It does not use up the one-time choice of the legacy owner, and
    // it sends no signal, as the count of 1 after "x" shows.
    olvotest::run(repo.setActive(QStringLiteral("  ")));
    EXPECT_FALSE(repo.legacyScopeOwner()) << "no id: still undecided";
    olvotest::run(repo.setActive(QStringLiteral("x")));
    EXPECT_EQ(repo.legacyScopeOwner(), QStringLiteral("x"));
    EXPECT_EQ(spy.count(), 1);
    olvotest::run(repo.setActive(QStringLiteral("x")));
    EXPECT_EQ(spy.count(), 1) << "same id: no notification";
    olvotest::run(repo.setActive(QStringLiteral("y")));
    // The owner stays with the first real id, even when another playlist becomes active.
    EXPECT_EQ(repo.legacyScopeOwner(), QStringLiteral("x"));
    olvotest::run(repo.setActive(std::nullopt));
    EXPECT_FALSE(prefs->contains(PlaylistsRepository::kActiveKey));
    // The three signals are those for "x", "y" and none; the blank id and the repeated "x" added
    // nothing.
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(PlaylistsRepositoryTest, RestoreReadsEveryFieldBackAndSurvivesADamagedList)
{
    repo.apply(abc());
    repo.setCatalogStale(true);
    // A second repository on the same prefs knows just what was written, so equal getters prove
    // that the first one stored its state.
    PlaylistsRepository back;
    back.restore(prefs.get());
    EXPECT_EQ(back.snapshot(), repo.snapshot());
    EXPECT_EQ(back.activeId(), QStringLiteral("b"));
    EXPECT_EQ(back.legacyScopeOwner(), QStringLiteral("b"));
    EXPECT_EQ(back.catalogOwner(), repo.catalogOwner());
    EXPECT_EQ(back.checkedAtMs(), now);
    EXPECT_TRUE(back.catalogStale());

    repo.setCatalogStale(false);
    // False is stored by removing the key, not by writing a false value.
    EXPECT_FALSE(prefs->contains(PlaylistsRepository::kCatalogStaleKey));
    // Three kinds of damage at once: a list that is not JSON, a number where text belongs, and an
    // active id made of blanks.
    prefs->setString(PlaylistsRepository::kListKey, QStringLiteral("{not json"));
    prefs->setInt(PlaylistsRepository::kLegacyOwnerKey, 5); // a key without a text value
    prefs->setString(PlaylistsRepository::kActiveKey, QStringLiteral("   "));
    back.restore(prefs.get());
    EXPECT_FALSE(back.snapshot());
    // The optional holds an empty string here. That differs from having no value, which stands for
    // an owner not yet decided.
    EXPECT_EQ(back.legacyScopeOwner(), QString());
    EXPECT_FALSE(back.activeId());
    // The damage to the other keys does not spread: the catalogue owner is still read back.
    EXPECT_EQ(back.catalogOwner(), repo.catalogOwner());
}

TEST_F(PlaylistsRepositoryTest, NothingIsWrittenBeforeRestore)
{
    PlaylistsRepository fresh;
    fresh.clockMs = [] { return qint64(5); };
    // Without restore() the repository has no prefs, yet the list is applied and its default
    // becomes active in memory.
    EXPECT_EQ(fresh.apply(abc()).kind, PlaylistsChangeKind::listChanged);
    EXPECT_EQ(fresh.activeId(), QStringLiteral("b"));
    EXPECT_FALSE(prefs->contains(PlaylistsRepository::kListKey));
}

TEST_F(PlaylistsRepositoryTest, NoticeIsPublished)
{
    QSignalSpy spy(&repo, &PlaylistsRepository::noticeChanged);
    repo.raiseNotice(PlaylistNotice{PlaylistNoticeKind::switched, QStringLiteral("Sports")});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(repo.notice()->name, QStringLiteral("Sports"));
}

TEST_F(PlaylistsRepositoryTest, ScopeSuffixes)
{
    // This first active id becomes the legacy owner, which is why the cases below expect an empty
    // suffix for it.
    olvotest::run(repo.setActive(QStringLiteral("legacy-id")));
    // The expected value is worked out here apart from the repository: the first eight hex digits
    // of the SHA-1 of the trimmed id.
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray("playlist-7"), QCryptographicHash::Sha1).toHex().left(8));
    struct Case {
        std::optional<QString> id;
        QString suffix;
    };
    // An id with at least eight hex digits, not counting dashes, gives its first eight in lower
    // case: "3f2a-9c1b" becomes 3f2a9c1b. "1234567" has seven and "playlist-7" has other letters,
    // so both are hashed. Outer blanks are dropped first, and a blank or absent id has no suffix.
    const Case cases[] = {
        {QStringLiteral("legacy-id"), QString()},
        {QStringLiteral(" legacy-id "), QString()},
        {QStringLiteral("3F2A9C1B-77aa-4bcd-9e00-112233445566"), QStringLiteral("~pl:3f2a9c1b")},
        {QStringLiteral("3f2a-9c1b"), QStringLiteral("~pl:3f2a9c1b")},
        {QStringLiteral("playlist-7"), QStringLiteral("~pl:") + sha},
        {QStringLiteral("  playlist-7 "), QStringLiteral("~pl:") + sha},
        {QStringLiteral("1234567"), QStringLiteral("~pl:")
                                        + QString::fromLatin1(QCryptographicHash::hash("1234567", QCryptographicHash::Sha1)
                                                                  .toHex()
                                                                  .left(8))},
        {QStringLiteral("   "), QString()},
        {std::nullopt, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repo.scopeSuffixFor(c.id), c.suffix) << c.id.value_or("(none)").toStdString();
}

TEST_F(PlaylistsRepositoryTest, ScopeOfAStreamUrl)
{
    // Another id takes the legacy ownership first. If "x1" owned it, its suffix would be empty and
    // a match would look the same as no match.
    olvotest::run(repo.setActive(QStringLiteral("legacy")));
    repo.apply(listOf({
        xtream("x1", "One", "http://Live.Example:8080", "alice", "pw"),
        m3u("m1", "http://m3u.example/get.php?username=bob&password=pw&type=m3u"),
        xtream("x2", "Two", "http://other.example", "alice", "pw"),
    }));
    const QString x1 = repo.scopeSuffixFor(QStringLiteral("x1"));
    const QString m1 = repo.scopeSuffixFor(QStringLiteral("m1"));
    ASSERT_FALSE(x1.isEmpty());
    struct Case {
        const char* url;
        QString suffix;
    };
    // The host is compared without regard to case, the user name with it: "Alice" finds nothing.
    // "x1" and "x2" share a login, so the host decides between them. For "m1" the user "bob" is
    // found both as a query parameter and as a path segment. An unknown host or unreadable text
    // gives an empty suffix.
    const Case cases[] = {
        {"http://live.example:8080/live/alice/pw/101.ts", x1},
        {"http://LIVE.example:8080/movie/alice/pw/5.mp4", x1},
        {"http://live.example:8080/live/Alice/pw/101.ts", QString()},
        {"http://m3u.example/play?username=bob&id=3", m1},
        {"http://m3u.example/bob/pw/3", m1},
        {"http://other.example/live/alice/pw/1.ts", repo.scopeSuffixFor(QStringLiteral("x2"))},
        {"http://unknown.example/live/alice/pw/1.ts", QString()},
        {"not a url", QString()},
        {"", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repo.scopeSuffixForStreamUrl(QString::fromLatin1(c.url)), c.suffix) << c.url;
}

TEST_F(PlaylistsRepositoryTest, DeviceRecordFromTheBackendFeedsTheRepositoryAndItsStoreStaysPrivate)
{
    FixtureServer server;
    ASSERT_TRUE(server.listen());
    accountfixture::installAuthMac(server);
    ApiService api;
    ApiSettings settings = ApiSettings::defaults();
    // The base URL is read after listen() has succeeded, so the request goes to the running
    // fixture server.
    settings.baseUrl = server.baseUrl();
    api.setSettings(settings);

    const AuthStatus record = olvotest::run(api.authMac(QStringLiteral("VN:3F:A2:09:C4:7E")));
    // Stops the test if the server's answer was not understood, as the list taken from the record
    // below would then say nothing about the repository.
    ASSERT_FALSE(record.isUnknown());
    EXPECT_EQ(repo.apply(record.playlists).kind, PlaylistsChangeKind::listChanged);
    EXPECT_EQ(repo.active()->name, QStringLiteral("Sports"));
    EXPECT_EQ(repo.scopeSuffixFor(repo.activeId()), QString()) << "the first active playlist keeps the bare keys";
    EXPECT_TRUE(repo.scopeSuffixFor(QStringLiteral("a")).startsWith(QStringLiteral("~pl:")));

    // The stored list holds provider passwords: the file is the user's alone.
    ASSERT_TRUE(prefs->flush());
    // The permissions are read from the file on disk, so flush() has to come first. The mask below
    // covers reading and writing for group and others, and one such bit is enough to fail.
    const QFileDevice::Permissions p = QFileInfo(prefs->filePath()).permissions();
    EXPECT_TRUE(p & QFileDevice::ReadOwner);
    EXPECT_FALSE(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

} // namespace
