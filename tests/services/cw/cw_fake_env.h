/*
 * Answers the resolver's lookups from plain fields that a test fills in and may change between or
 * during lookups. The overrides pass on to static coroutines that take the object as a pointer and
 * their arguments by value, so the object must outlive any lookup still under way. Searches and
 * link lookups are counted before they first suspend, while the data is read only after that.
 */
#pragma once

// An app state for the continue-watching resolver whose every lookup takes
// a turn of the event loop; its searches can be held until the test lets
// them go.

#include "services/cloudsync/fav_match.h"
#include "services/cw/cw_resolver.h"
#include "utils/async_result.h"

#include <QCoroTimer>
#include <QJsonObject>
#include <QSet>

#include <chrono>

namespace cwtest {

// The result is dereferenced at once, so pass only values that tryCreate accepts.
inline SyncLine line(const QString& base, const QString& user, const QString& password)
{
    return *SyncLine::tryCreate(base, user, password);
}

// The type must equal the kind being searched for, or searchIn will pass the item over. An empty
// group stands for an item without a category.
inline Channel item(const QString& id, const QString& name, const QString& url, const QString& type = "movie",
             const QString& group = {}, const std::optional<QString>& logo = std::nullopt)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = url;
    c.type = type;
    c.groupTitle = group;
    c.logoUrl = logo;
    return c;
}

struct FakeEnv final : CwEnv {
    QList<SyncLine> own;
    std::optional<SyncLine> active;
    QSet<QString> retired;
    QSet<QString> loaded{"movie", "series"};
    int revision = 1;
    std::optional<XtreamCredentials> credentials;
    QList<Channel> catalogue;
    // Copied into each result page; set it to false to answer as if the search had not covered
    // everything.
    bool complete = true;
    QHash<QString, QJsonObject> seriesInfo;
    // Null lets searches through. Link and series lookups do not look at it.
    std::shared_ptr<AsyncResult<bool>> hold;
    int searches = 0;
    int urlLookups = 0;

    QList<SyncLine> lines() const override { return own; }
    std::optional<SyncLine> activeLine() const override { return active; }
    bool isRetiredLogin(const QString& url) const override { return retired.contains(url); }
    bool kindLoaded(const QString& kind) const override { return loaded.contains(kind); }
    int sectionsRevision() const override { return revision; }
    std::optional<XtreamCredentials> creds() const override { return credentials; }

    // Compares for equality with the title key of each name, not for a part of it, so the text
    // must already be in that form.
    static QCoro::Task<CwSearch> searchIn(FakeEnv* self, QString kind, QString text)
    {
        ++self->searches;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Checked after the first suspension, so a hold set right after the search began still
        // catches it.
        if (self->hold) {
            auto held = AsyncResult<bool>::wait(self->hold);
            co_await held;
        }
        // Filled after the release, so the page shows the catalogue as it is then, not as it was
        // when the search began.
        CwSearch page;
        page.complete = self->complete;
        for (const Channel& c : self->catalogue)
            if (c.type == kind && FavMatch::titleKey(c.name) == text)
                page.rows.append(c);
        co_return page;
    }
    // The last two arguments are ignored: results are neither narrowed by the third nor cut to a
    // number of rows.
    QCoro::Task<CwSearch> searchTitles(QString kind, QString text, QString, int) override
    {
        return searchIn(this, std::move(kind), std::move(text));
    }
    static QCoro::Task<QList<Channel>> byUrls(FakeEnv* self, QStringList urls)
    {
        ++self->urlLookups;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Rows come back in catalogue order, not in the order of the links asked for, and links
        // without a match are simply left out.
        QList<Channel> out;
        for (const Channel& c : self->catalogue)
            if (urls.contains(c.streamUrl))
                out.append(c);
        co_return out;
    }
    QCoro::Task<QList<Channel>> resolveChannelsByUrls(QStringList urls) override { return byUrls(this, std::move(urls)); }
    static QCoro::Task<std::optional<QJsonObject>> info(FakeEnv* self, QString id)
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // An unknown series gives no value at all, which a caller can tell apart from a series
        // with an empty object.
        if (!self->seriesInfo.contains(id))
            co_return std::nullopt;
        co_return self->seriesInfo.value(id);
    }
    QCoro::Task<std::optional<QJsonObject>> getSeriesInfo(QString id) override { return info(this, std::move(id)); }
};

} // namespace cwtest
