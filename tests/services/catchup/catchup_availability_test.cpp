/*
 * Checks how catch-up availability is published for one account and kept across restarts. Adopting
 * a live list stores the full archive in the catalogue database and a short "fingerprint:count"
 * mirror in the preferences. A new object shows the entry from the mirror first and reads the
 * archive later. The tests also cover mirrors that are refused, and adoptions overtaken by a newer
 * one or by a reset.
 */
#include "services/catchup/catchup_availability.h"

#include "services/catalog_database.h"
#include "services/prefs.h"
#include "support/test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::TempDir;

namespace {

Channel live(QString id, int days)
{
    Channel c;
    c.id = std::move(id);
    c.name = c.id;
    c.catchupDays = days;
    c.type = QStringLiteral("live");
    return c;
}

// Accounts differ in the user name alone, which is enough to give them different fingerprints.
AuthStatus account(const QString& user)
{
    AuthStatus r;
    r.xtreamUrl = QStringLiteral("http://panel.example/");
    r.xtreamUsername = user;
    r.xtreamPassword = QStringLiteral("pw");
    return r;
}

// `avail` holds pointers to `db` and `prefs`, so both are declared before it and outlive it.
class CatchupAvailabilityTest : public ::testing::Test {
protected:
    TempDir dir;
    CatalogDatabase db{dir.path()};
    Prefs prefs{dir.file(QStringLiteral("p.json"))};
    CatchupAvailability avail{CatchupAvailability::Deps{&db, &prefs}};
    // Channel "2" has 0 days and is not counted, so adopting this list gives a count of 2.
    const QList<Channel> channels = {live(QStringLiteral("1"), 3), live(QStringLiteral("2"), 0), live(QStringLiteral("3"), 7)};
};

} // namespace

TEST_F(CatchupAvailabilityTest, AdoptionStoresTheArchiveAndTheMirror)
{
    const AuthStatus rec = account(QStringLiteral("u"));
    const QString fp = *CatchupAvailability::fingerprintOf(&rec);
    QSignalSpy spy(&avail, &CatchupAvailability::changed);
    run(avail.onLiveAdopted(channels, rec));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(avail.count(), 2);
    EXPECT_TRUE(avail.visibleFor(&rec));
    const AuthStatus other = account(QStringLiteral("v"));
    EXPECT_FALSE(avail.visibleFor(&other));
    // The stored text groups the ids by days: channel 1 under 3 and channel 3 under 7.
    EXPECT_EQ(run(db.getMeta(CatchupAvailability::kMetaKey)), QStringLiteral("v1|%1|2\n3:1\n7:3").arg(fp));
    EXPECT_EQ(prefs.getString(CatchupAvailability::kMirrorKey), fp + QStringLiteral(":2"));

    // A fresh process: the mirror shows the entry at once, the restore reads the archive back.
    CatchupAvailability next{CatchupAvailability::Deps{&db, &prefs}};
    // Reads the preferences without waiting for the database, so the entry is visible before
    // onCatalogRestored has run.
    next.hydrate(&prefs);
    EXPECT_TRUE(next.visibleFor(&rec));
    run(next.onCatalogRestored(rec));
    const auto archive = run(next.loadArchive(fp, [] { return false; }));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->daysForId(QStringLiteral("3")), 7);
    EXPECT_EQ(run(next.loadArchive(fp, [] { return false; })), archive) << "one object per archive read";
    // Asking with another account's fingerprint must not hand out the archive that is held.
    EXPECT_FALSE(run(next.loadArchive(QStringLiteral("ffffffffffff"), [] { return false; })));

    next.markEmpty(fp);
    EXPECT_FALSE(next.visibleFor(&rec));
    // The mirror stays with a count of 0, so the account is remembered as having nothing; a reset
    // removes the key instead.
    EXPECT_EQ(prefs.getString(CatchupAvailability::kMirrorKey), fp + QStringLiteral(":0"));
}

TEST_F(CatchupAvailabilityTest, MirrorAndRecordsThatDoNotCount)
{
    // A mirror counts only with 12 lowercase hex digits and a plausible count. Uppercase digits, a
    // missing, negative or non-numeric count, and 10,000,001 are all refused.
    const struct {
        const char* mirror;
        bool taken;
    } cases[] = {{"0123456789ab:5", true}, {"0123456789AB:5", false}, {"0123456789ab", false}, {"0123456789ab:-1", false},
                 {"0123456789ab:x", false}, {"0123456789ab:10000001", false}, {"short:5", false}};
    for (const auto& c : cases) {
        prefs.setString(CatchupAvailability::kMirrorKey, QString::fromLatin1(c.mirror));
        // A new object for each case, so a fingerprint taken from an earlier mirror can't carry
        // over.
        CatchupAvailability a{CatchupAvailability::Deps{&db, &prefs}};
        a.hydrate(&prefs);
        EXPECT_EQ(a.fingerprint().has_value(), c.taken) << c.mirror;
    }
    // No Xtream account: nothing published, nothing stored.
    AuthStatus none;
    run(avail.onLiveAdopted(channels, none));
    EXPECT_EQ(avail.count(), 0);
    EXPECT_FALSE(avail.visibleFor(&none));
    EXPECT_FALSE(avail.visibleFor(nullptr));
}

TEST_F(CatchupAvailabilityTest, NewerAdoptionAndResetWin)
{
    const AuthStatus a = account(QStringLiteral("a")), b = account(QStringLiteral("b"));
    // Tasks start when they are called, so both adoptions are under way before either is awaited.
    // Awaiting the older one first must not let it overwrite the newer account.
    auto first = avail.onLiveAdopted(channels, a);
    auto second = avail.onLiveAdopted({live(QStringLiteral("9"), 1)}, b);
    run(std::move(first));
    run(std::move(second));
    EXPECT_TRUE(avail.visibleFor(&b));
    EXPECT_EQ(avail.count(), 1);
    // The database has to agree with what is shown: the stored archive is b's, even though a's
    // adoption also ran to its end.
    EXPECT_TRUE(run(db.getMeta(CatchupAvailability::kMetaKey))->contains(*CatchupAvailability::fingerprintOf(&b)));

    // A reset while an adoption runs leaves the stored archive empty.
    auto adopting = avail.onLiveAdopted(channels, a);
    // Called between the start and the end of the adoption. When the adoption resumes it must
    // notice the reset and publish nothing, or the old account would come back.
    avail.reset();
    run(std::move(adopting));
    EXPECT_EQ(avail.count(), 0);
    EXPECT_FALSE(avail.visibleFor(&a));
    EXPECT_FALSE(prefs.contains(CatchupAvailability::kMirrorKey));
}
