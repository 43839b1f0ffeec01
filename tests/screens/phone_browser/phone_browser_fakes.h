/*
 * Serves the controller and page tests with data taken from plain public fields, which a test sets
 * before or between calls. Each answer is a coroutine that finishes at once or, for names,
 * listings and pages when holding is on, waits on an AsyncResult kept in a list until the test
 * completes it. Calls are logged as they come in, before any hold or failure. Changing a field
 * notifies nobody: the test emits changes() or favouritesChanged() itself, except that
 * toggleFavourite() emits on its own.
 */
#pragma once

// A backend for the phone browser controller whose answers the test holds
// and releases, and a paged listing that records its reads.

#include "screens/phone_browser/phone_browser_models.h"
#include "utils/async_result.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace phonetest {

// The stream address is built from the name alone, so two items made with the same name count as
// the same favourite.
inline Channel item(const QString& name, const QString& group = QStringLiteral("G"),
                    const QString& type = QStringLiteral("movie"))
{
    Channel c;
    c.id = name;
    c.name = name;
    c.streamUrl = QStringLiteral("http://127.0.0.1/") + name;
    c.groupTitle = group;
    c.type = type;
    return c;
}

// `total` items "i0", "i1", ...; reads are logged by offset. A read can be
// held (completes when the test releases it), fail, or leave slots empty.
class PagedListing final : public PhoneListing {
public:
    explicit PagedListing(int total) : _total(total) {}
    int total() const override { return _total; }
    QCoro::Task<PhonePage> read(int offset, int count) override
    {
        // The number of this read, taken before it is logged: with holdFromRead at 1 the first
        // read answers and the second is held.
        const int n = int(reads.size());
        reads.append(offset);
        // remove() is true only while the offset is still in the set, so each offset fails once
        // and the next read of it succeeds.
        if (failOffsets.remove(offset))
            throw std::runtime_error("read broke");
        PhonePage page;
        // Clipped to the total: with 100 items, a read of 48 from offset 96 gives 96 to 99.
        for (int i = offset; i < std::min(_total, offset + count); ++i) {
            // A slot in missing stays empty until the test clears it, while one in missingOnce is
            // used up by the read that meets it.
            if (missing.contains(i) || missingOnce.remove(i))
                page.append(std::nullopt);
            else
                page.append(item(QStringLiteral("i%1").arg(i)));
        }
        // Trailing empty slots come back as a short page.
        while (!page.isEmpty() && !page.last())
            page.removeLast();
        // The page is already built here, so a held read delivers the slots as they were when it
        // was asked for.
        if (holdReads || (holdFromRead >= 0 && n >= holdFromRead)) {
            auto r = std::make_shared<AsyncResult<PhonePage>>();
            held.append({r, page});
            PhonePage out = co_await AsyncResult<PhonePage>::wait(r);
            co_return out;
        }
        co_return page;
    }
    void releaseAll()
    {
        // The list is emptied before anything completes, so a read that starts meanwhile is added
        // to held without disturbing the loop.
        auto h = held;
        held.clear();
        for (auto& [r, p] : h)
            r->complete(p);
    }

    QList<int> reads;
    QSet<int> failOffsets;
    QSet<int> missing;
    // Slots the first read leaves empty; a read again fills them.
    QSet<int> missingOnce;
    bool holdReads = false;
    // Reads from this one on (counted from 0) are held.
    int holdFromRead = -1;
    QList<std::pair<std::shared_ptr<AsyncResult<PhonePage>>, PhonePage>> held;

private:
    int _total;
};

class FakeBackend final : public PhoneBrowserBackend {
public:
    PhoneSectionState state = PhoneSectionState::ready();
    // Stands for the version of the catalogue; a test alters a field of it to make the data count
    // as changed.
    PhoneDataToken token{1, 0, 0, nullptr};
    bool acceptLoad = true;
    QList<bool> loadRequests; // the force flag of each request
    QStringList names;
    PhoneCounts counts;
    QHash<QString, double> fractions;
    // A category without an entry is answered with an empty listing, not with null.
    QHash<PhoneCat, PhoneListingPtr> listings;
    int namesCalls = 0;
    QList<PhoneCat> listingCalls;
    bool holdNames = false;
    bool holdListings = false;
    QList<std::pair<std::shared_ptr<AsyncResult<QStringList>>, QStringList>> heldNames;
    // Runs parallel to heldListingCats: index i in both is the same request, in the order asked.
    // Releasing removes nothing, so the indices stay valid.
    QList<std::shared_ptr<AsyncResult<PhoneListingPtr>>> heldListings;
    QList<PhoneCat> heldListingCats;
    QSet<QString> favourites;

    PhoneSectionState stateOf(ContentSection, bool) override { return state; }
    bool requestLoad(ContentSection, bool force) override
    {
        loadRequests.append(force);
        return acceptLoad;
    }
    PhoneDataToken dataToken(ContentSection) override { return token; }
    QCoro::Task<QStringList> categoryNames(ContentSection) override
    {
        ++namesCalls;
        if (holdNames) {
            auto r = std::make_shared<AsyncResult<QStringList>>();
            // Keeps the names as they are now, so two held requests can carry different answers.
            heldNames.append({r, names});
            QStringList out = co_await AsyncResult<QStringList>::wait(r);
            co_return out;
        }
        auto copy = names;
        co_return copy;
    }
    QCoro::Task<PhoneCounts> categoryCounts(ContentSection) override
    {
        auto copy = counts;
        co_return copy;
    }
    QCoro::Task<PhoneListingPtr> listing(ContentSection, PhoneCat cat) override
    {
        listingCalls.append(cat);
        if (holdListings) {
            auto r = std::make_shared<AsyncResult<PhoneListingPtr>>();
            heldListings.append(r);
            heldListingCats.append(cat);
            PhoneListingPtr out = co_await AsyncResult<PhoneListingPtr>::wait(r);
            co_return out;
        }
        PhoneListingPtr l = listings.value(cat);
        if (!l)
            l = std::make_shared<PhoneListListing>();
        co_return l;
    }
    void releaseListing(int i)
    {
        // Looked up on release and not when asked, so a test may still change the listing while
        // the request is held.
        PhoneListingPtr l = listings.value(heldListingCats.at(i));
        if (!l)
            l = std::make_shared<PhoneListListing>();
        heldListings.at(i)->complete(l);
    }
    QCoro::Task<QHash<QString, double>> progress(ContentSection) override
    {
        auto copy = fractions;
        co_return copy;
    }
    // The master search's hits for every query (none: no master search).
    std::optional<QVector<MasterHit>> masterHits;
    MasterSearchController::Fetch masterFetch(ContentSection) override
    {
        // An empty function tells the caller that there is no master search.
        if (!masterHits)
            return {};
        // Holds its own copy of the hits and ignores the query, so any text finds the same ones.
        return [hits = *masterHits](QString, int offset, int, MasterSearchController::IsStale) {
            return masterPage(hits, offset);
        };
    }
    // The hits are taken by value so that they live in the coroutine's frame. Everything comes on
    // the first page: with two hits, offset 0 gives both, a total of 2 and a next offset of 2.
    static QCoro::Task<std::optional<MasterPageResult>> masterPage(QVector<MasterHit> hits, int offset)
    {
        MasterPageResult r;
        if (offset == 0)
            r.hits = hits;
        r.total = int(hits.size());
        r.nextOffset = int(r.hits.size());
        co_return r;
    }
    QCoro::Task<void> prepareSearch(ContentSection) override { co_return; }
    QCoro::Task<void> toggleFavourite(Channel c) override
    {
        // remove() returns false when the address was not there, which is the case where it has to
        // be added. The signal goes out before the task ends, so listeners hear it during the
        // toggle.
        if (!favourites.remove(c.streamUrl))
            favourites.insert(c.streamUrl);
        emit favouritesChanged();
        co_return;
    }
    bool isFavourite(const Channel& c) override { return favourites.contains(c.streamUrl); }
};

} // namespace phonetest
