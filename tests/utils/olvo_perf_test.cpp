#include "services/catalog_test_support.h"
#include "utils/olvo_perf.h"

#include <gtest/gtest.h>

using olvotest::run;

namespace {
struct Recorded {
    QString name;
    QVariantMap fields;
};
} // namespace

// Catalogue reads are timed by spans that change nothing of their result.
TEST(OlvoPerf, CatalogueReadsOpenOneSpanEach)
{
    QList<Recorded> spans;
    OlvoPerf::setSink([&spans](const QString& name, qint64 ms, const QVariantMap& fields) {
        EXPECT_GE(ms, 0);
        spans.append({name, fields});
    });
    {
        olvotest::TempDir dir;
        CatalogDatabase db(dir.path());
        run(db.replaceSection("live", cattest::numbered(30, "ch", "News")));
        const QList<Channel> page = run(db.sectionPage("live", std::nullopt, false, false, 10, 0));
        EXPECT_EQ(page.size(), 10);
        EXPECT_EQ(run(db.sectionCategories("live")).size(), 1);
        EXPECT_EQ(run(db.sectionSearchPage("live", {"ch1"}, {}, false, 5, 0)).rows.isEmpty(), false);
    }
    OlvoPerf::setSink({});
    QStringList names;
    for (const Recorded& r : spans)
        names << r.name;
    EXPECT_EQ(names, QStringList({"db.page", "db.categories", "db.search"}));
    ASSERT_FALSE(spans.isEmpty());
    EXPECT_EQ(spans[0].fields.value("section").toString(), "live");
    EXPECT_EQ(spans[0].fields.value("count").toInt(), 10);

    // A span ends once, at the latest when it goes out of scope.
    int ends = 0;
    OlvoPerf::setSink([&ends](const QString&, qint64, const QVariantMap&) { ++ends; });
    {
        OlvoPerfSpan s = OlvoPerf::begin("x");
        OlvoPerfSpan moved = std::move(s);
        moved.end();
        moved.end();
    }
    { OlvoPerfSpan unended = OlvoPerf::begin("y"); }
    OlvoPerf::setSink({});
    EXPECT_EQ(ends, 2);
}
