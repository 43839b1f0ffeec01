// Hide-Arabic and Arabic-first flags: the rules over a names index, and the
// service's switches over a section written by the real writer, with their
// waiting limits set so that each state is reached deterministically.
#include "services/prepared/arabic_flags.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/prepared/prepared_store.h"
#include "utils/search_keys.h"
#include "support/test_support.h"
#include "names_index_helper.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using olvotest::run;
using olvotest::indexOf;
using olvotest::TempDir;

namespace {

QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray out;
    for (int b : v)
        out.append(char(b));
    return out;
}

const QString kArabicName = QString::fromUtf8("فيلم عربي");
const QString kDigitsThenArabic = QString::fromUtf8("24 قناة");
const QString kLatinThenArabic = QString::fromUtf8("Film فيلم");
const QString kLatinOneArabicLetter = QString::fromUtf8("Film ف");

// Records: 0 "Action Hero" (Action), 1 Arabic name (Action), 2 Latin then
// Arabic (Action), 3 and 4 in "AR | Movies", 5 "24 قناة" (Action).
struct Fixture {
    TempDir dir;
    PreparedCatalogService svc{dir.path()};
    explicit Fixture(bool arabicCategory = true)
    {
        QVector<PreparedRecord> recs;
        const QStringList names{QStringLiteral("Action Hero"), kArabicName, kLatinThenArabic,
                                QStringLiteral("Desert Film"), QStringLiteral("Old Film"), kDigitsThenArabic};
        QVector<PreparedCategory> cats{{QStringLiteral("Action"), {0, 1, 2, 5}},
                                       {arabicCategory ? QStringLiteral("AR | Movies") : QStringLiteral("Classics"), {3, 4}}};
        for (int i = 0; i < names.size(); ++i)
            recs.append(PreparedRecord{QString::number(i), names.at(i), QStringLiteral("http://h/%1").arg(i), std::nullopt,
                                       (i == 3 || i == 4) ? cats[1].name : cats[0].name, QStringLiteral("movie")});
        PreparedStoreWriter::writeAll(cats, dir.path(), {}, {}, 0, recs, QStringLiteral("movies"), 0);
    }
    QString names() const { return prepared::filePath(dir.path(), QStringLiteral("movies"), "names"); }
    std::shared_ptr<PreparedStoreReader> reader(int generation = 1)
    {
        return run(svc.reader(QStringLiteral("movies"), generation));
    }
};

QByteArray flagsOf(const PreparedFlags& f) { return f ? *f : QByteArray("none"); }

// Holds the names rebuild at its hook until released.
class BackfillGate {
public:
    BackfillGate()
    {
        g_namesBackfillAfterScanHook = [this] {
            while (!_open.load())
                QThread::msleep(1);
        };
    }
    ~BackfillGate()
    {
        _open = true;
        g_namesBackfillAfterScanHook = nullptr;
    }
    void open() { _open = true; }

private:
    std::atomic<bool> _open{false};
};

} // namespace

TEST(ArabicFlags, RulesOverTheNamesIndex)
{
    const QStringList names{QStringLiteral("Matrix"), kArabicName, kDigitsThenArabic, kLatinThenArabic,
                            kLatinOneArabicLetter, QStringLiteral("  2024 "), QString()};
    const NamesIndex idx = indexOf(names, {0, 0, 0, 0, 0, 1, 0xFFFFFFFFu});
    // Arabic-first looks at the first letter after spaces and digits only.
    EXPECT_EQ(arabicFlagsFromNames(idx), bytes({0, 1, 1, 0, 0, 0, 0}));
    // Hiding marks Arabic keys anywhere (two Arabic letters), and whole
    // masked categories; an ordinal without a category is never masked.
    EXPECT_EQ(hideArabicFlagsFromNames(idx, nullptr), bytes({0, 1, 1, 1, 0, 0, 0}));
    const QByteArray mask = bytes({0, 1});
    EXPECT_EQ(hideArabicFlagsFromNames(idx, &mask), bytes({0, 1, 1, 1, 0, 1, 0}));
    const QByteArray shortMask = bytes({0});
    EXPECT_EQ(hideArabicFlagsFromNames(idx, &shortMask), bytes({0, 1, 1, 1, 0, 0, 0}));
}

TEST(ArabicFlags, PartitionMovesFlaggedFirstOnlyWhenSomeButNotAllAre)
{
    const QVector<quint32> order{4, 0, 3, 1, 2};
    const QByteArray flags = bytes({0, 1, 0, 1, 0});
    EXPECT_EQ(partitionArabicFirst(order, flags, false), (std::optional<QVector<quint32>>(QVector<quint32>{3, 1, 4, 0, 2})));
    // A Z-to-A walk keeps Arabic first as well.
    EXPECT_EQ(partitionArabicFirst(order, flags, true), (std::optional<QVector<quint32>>(QVector<quint32>{1, 3, 2, 0, 4})));
    EXPECT_FALSE(partitionArabicFirst(order, bytes({0, 0, 0, 0, 0}), false));
    EXPECT_FALSE(partitionArabicFirst(order, bytes({1, 1, 1, 1, 1}), false));
    EXPECT_FALSE(partitionArabicFirst({3}, flags, false));
    // Ordinals beyond the flags count as not flagged.
    EXPECT_EQ(partitionArabicFirst({7, 1}, flags, false), (std::optional<QVector<quint32>>(QVector<quint32>{1, 7})));
}

TEST(ArabicFlags, CategoryMaskOfTheReader)
{
    Fixture withArabic;
    auto r = withArabic.reader();
    ASSERT_TRUE(r);
    EXPECT_EQ(PreparedCatalogService::arabicCategoryMask(*r), std::optional<QByteArray>(bytes({0, 1})));
    Fixture without(false);
    auto r2 = without.reader();
    EXPECT_FALSE(PreparedCatalogService::arabicCategoryMask(*r2).has_value());
}

TEST(ArabicFlags, HideSetsCategoryFlagsAtOnceThenTheExactOnes)
{
    Fixture f;
    auto r = f.reader();
    ASSERT_TRUE(r);
    // The exact flags cannot come in time (their index is being rebuilt and
    // held): the category-only approximation stays for now.
    ASSERT_TRUE(QFile::remove(f.names()));
    BackfillGate gate;
    f.svc.setFlagWaitLimits(0, 0);
    run(f.svc.applyHideArabic(QStringLiteral("movies"), r, true));
    EXPECT_EQ(flagsOf(r->hideFlags()), bytes({0, 0, 0, 1, 1, 0}));
    // The job finishes on its own; the next call takes its flags at once.
    gate.open();
    ASSERT_TRUE(olvotest::waitUntil([&] {
        run(f.svc.applyHideArabic(QStringLiteral("movies"), r, true));
        return flagsOf(r->hideFlags()) == bytes({0, 1, 1, 1, 1, 1});
    }));
    // Off clears the reader's flags; on again reuses the cached exact ones.
    run(f.svc.applyHideArabic(QStringLiteral("movies"), r, false));
    EXPECT_FALSE(r->hideFlags());
    run(f.svc.applyHideArabic(QStringLiteral("movies"), r, true));
    EXPECT_EQ(flagsOf(r->hideFlags()), bytes({0, 1, 1, 1, 1, 1}));

    // Within the limit the exact flags come in the same call.
    f.svc.invalidate(QStringLiteral("movies"));
    auto r2 = f.reader(2);
    f.svc.setFlagWaitLimits(2500, 400);
    run(f.svc.applyHideArabic(QStringLiteral("movies"), r2, true));
    EXPECT_EQ(flagsOf(r2->hideFlags()), bytes({0, 1, 1, 1, 1, 1}));
}

TEST(ArabicFlags, SectionWithoutArabicCategoriesStartsWithNoHideFlags)
{
    Fixture f(false);
    auto r = f.reader();
    ASSERT_TRUE(QFile::remove(f.names()));
    BackfillGate gate;
    f.svc.setFlagWaitLimits(0, 0);
    run(f.svc.applyHideArabic(QStringLiteral("movies"), r, true));
    EXPECT_FALSE(r->hideFlags());
    gate.open();
    ASSERT_TRUE(olvotest::waitUntil([&] {
        run(f.svc.applyHideArabic(QStringLiteral("movies"), r, true));
        return bool(r->hideFlags());
    }));
    EXPECT_EQ(flagsOf(r->hideFlags()), bytes({0, 1, 1, 0, 0, 1}));
}

TEST(ArabicFlags, ArabicFirstOffBuildingActive)
{
    Fixture f;
    auto r = f.reader();
    ASSERT_TRUE(QFile::remove(f.names()));
    BackfillGate gate;
    f.svc.setFlagWaitLimits(0, 0);
    EXPECT_EQ(run(f.svc.applyArabicFirst(QStringLiteral("movies"), r, false)), ArabicFirstStatus::off);
    EXPECT_FALSE(r->arabicFlags());
    EXPECT_EQ(run(f.svc.applyArabicFirst(QStringLiteral("movies"), r, true)), ArabicFirstStatus::building);
    EXPECT_FALSE(r->arabicFlags());
    gate.open();
    ArabicFirstStatus s = ArabicFirstStatus::building;
    ASSERT_TRUE(olvotest::waitUntil([&] {
        s = run(f.svc.applyArabicFirst(QStringLiteral("movies"), r, true));
        return s != ArabicFirstStatus::building;
    }));
    EXPECT_EQ(s, ArabicFirstStatus::active);
    EXPECT_EQ(flagsOf(r->arabicFlags()), bytes({0, 1, 0, 0, 0, 1}));
    // The reader now lists Arabic-first: "فيلم عربي" and "24 قناة" lead the Action category.
    EXPECT_EQ(r->categoryOrdinalAt(0, 0, PreparedOrder::provider), 1);
    EXPECT_EQ(r->categoryOrdinalAt(0, 1, PreparedOrder::provider), 5);
    EXPECT_EQ(run(f.svc.applyArabicFirst(QStringLiteral("movies"), r, false)), ArabicFirstStatus::off);
    EXPECT_FALSE(r->arabicFlags());
    EXPECT_EQ(r->categoryOrdinalAt(0, 0, PreparedOrder::provider), 0);

    // Within the limit: active in one call.
    f.svc.invalidate(QStringLiteral("movies"));
    auto r2 = f.reader(2);
    f.svc.setFlagWaitLimits(2500, 2000);
    EXPECT_EQ(run(f.svc.applyArabicFirst(QStringLiteral("movies"), r2, true)), ArabicFirstStatus::active);
}

TEST(ArabicFlags, MissingNamesIndexIsRebuiltOnceForBothSwitches)
{
    Fixture f;
    ASSERT_TRUE(QFile::remove(f.names()));
    auto r = f.reader();
    f.svc.setFlagWaitLimits(0, 0);
    BackfillGate gate;
    run(f.svc.applyHideArabic(QStringLiteral("movies"), r, true));
    EXPECT_EQ(run(f.svc.applyArabicFirst(QStringLiteral("movies"), r, true)), ArabicFirstStatus::building);
    EXPECT_EQ(flagsOf(r->hideFlags()), bytes({0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(f.svc.backfillRuns(), 1);
    gate.open();
    ASSERT_TRUE(olvotest::waitUntil([&] {
        return run(f.svc.applyArabicFirst(QStringLiteral("movies"), r, true)) == ArabicFirstStatus::active;
    }));
    run(f.svc.applyHideArabic(QStringLiteral("movies"), r, true));
    EXPECT_EQ(flagsOf(r->hideFlags()), bytes({0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(f.svc.backfillRuns(), 1);
}

TEST(ArabicFlags, WithoutAnIndexHidingKeepsCategoryFlagsAndArabicFirstIsUnavailable)
{
    Fixture f;
    auto r = f.reader();
    ASSERT_TRUE(r);
    // Neither index nor categories file: the rebuild cannot succeed.
    QFile::remove(f.names());
    QFile::remove(prepared::filePath(f.dir.path(), QStringLiteral("movies"), "categories"));
    f.svc.setFlagWaitLimits(2500, 2500);
    run(f.svc.applyHideArabic(QStringLiteral("movies"), r, true));
    EXPECT_EQ(flagsOf(r->hideFlags()), bytes({0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(run(f.svc.applyArabicFirst(QStringLiteral("movies"), r, true)), ArabicFirstStatus::unavailable);
    EXPECT_FALSE(r->arabicFlags());
    // Without a reader there is nothing to flag.
    EXPECT_EQ(run(f.svc.applyArabicFirst(QStringLiteral("movies"), nullptr, true)), ArabicFirstStatus::unavailable);
}
