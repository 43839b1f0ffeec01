/*
 * Finds channels by name without blocking the UI loop. One coroutine turns a channel list into a
 * corpus of cleaned, normalised keys; the other scans those keys for a query and ranks the
 * matches. The corpus is shared and constant, so a search keeps it alive through its own pointer.
 * Both suspend between slices and ask for cancellation after resuming, giving an empty result if
 * so.
 */
#include "services/epg_guide_search.h"

#include "utils/search_keys.h"
#include "models/text_sanitizer.h"

#include <QElapsedTimer>

#include <QCoroTimer>

#include <array>

namespace {
// A zero timer still goes through the event loop, so pending input and paint events run before the
// caller resumes.
QCoro::Task<void> zeroDelay() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }
} // namespace

const GuideSearchResult& GuideSearchResult::empty()
{
    static const GuideSearchResult r;
    return r;
}

GuideSearchTuning guideSearchTuning(DeviceTier tier)
{
    if (tier == DeviceTier::low)
        return {40, std::chrono::microseconds(3000), 250};
    return {60, std::chrono::microseconds(4000), 180};
}

QCoro::Task<GuideSearchCorpusPtr> buildGuideSearchCorpus(QList<Channel> channels, QByteArray flags, GuideCancelled isCancelled,
                                                         std::chrono::microseconds slice)
{
    const qsizetype n = channels.size();
    QStringList keys;
    keys.reserve(n);
    QElapsedTimer watch;
    watch.start();
    if (isCancelled())
        co_return GuideSearchCorpusPtr();
    for (qsizetype i = 0; i < n; ++i) {
        keys << normalizeSearchKeyFast(TextSanitizer::clean(channels[i].name));
        // The clock is read only after items 255, 511 and so on; a slice of 4000 µs is compared as
        // 4,000,000 ns.
        if (i % 256 == 255 && watch.nsecsElapsed() >= qint64(slice.count()) * 1000) {
            co_await zeroDelay();
            if (isCancelled())
                co_return GuideSearchCorpusPtr();
            watch.restart();
        }
    }
    if (isCancelled())
        co_return GuideSearchCorpusPtr();
    auto corpus = std::make_shared<GuideSearchCorpus>();
    corpus->channels = std::move(channels);
    corpus->keys = std::move(keys);
    // Flags of another length can't be matched to channels by position, so every channel then
    // counts as having no data.
    corpus->dataFlags = flags.size() == n ? std::move(flags) : QByteArray(n, '\0');
    GuideSearchCorpusPtr out = std::move(corpus);
    co_return out;
}

QCoro::Task<std::optional<GuideSearchResult>> searchGuideChannels(GuideSearchCorpusPtr corpus, QString query,
                                                                  GuideCancelled isCancelled, int cap,
                                                                  std::chrono::microseconds slice)
{
    const QStringList tokens = searchTokens(query);
    if (tokens.isEmpty() || !corpus) {
        std::optional<GuideSearchResult> none = GuideSearchResult::empty();
        co_return none;
    }
    const QString whole = normalizeSearchKey(query);
    // The longest token, the first one on a tie, is tested first because it tends to rule out most
    // keys.
    int anchor = 0;
    for (int t = 1; t < tokens.size(); ++t)
        if (tokens[t].size() > tokens[anchor].size())
            anchor = t;
    QStringList others, wordStarts;
    for (int t = 0; t < tokens.size(); ++t) {
        if (t != anchor)
            others << tokens[t];
        // Keys separate words by single spaces, so a leading space finds a token at the start of a
        // later word.
        wordStarts << QLatin1Char(' ') + tokens[t];
    }
    std::array<QList<int>, 6> buckets;
    int total = 0;
    const int limit = std::max(cap, 0);
    QElapsedTimer watch;
    watch.start();
    if (isCancelled())
        co_return std::nullopt;
    const QStringList& keys = corpus->keys;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString& key = keys[i];
        bool match = key.contains(tokens[anchor]);
        for (qsizetype k = 0; match && k < others.size(); ++k)
            match = key.contains(others[k]);
        if (match) {
            // For tokens "bbc" and "on", "bbc one" is tier 0, "one bbc" tier 1 and "abbc on" tier
            // 2.
            int tier = 2;
            if (key.startsWith(whole)) {
                tier = 0;
            } else {
                bool allStarts = true;
                for (int t = 0; allStarts && t < tokens.size(); ++t)
                    allStarts = key.startsWith(tokens[t]) || key.contains(wordStarts[t]);
                if (allStarts)
                    tier = 1;
            }
            // Within a tier, channels with data come first: tier 1 gives bucket 2 with data and 3
            // without.
            const int b = 2 * tier + (corpus->dataFlags.at(i) == 1 ? 0 : 1);
            // No bucket can supply more than the limit, but total goes on counting.
            if (buckets[size_t(b)].size() < limit)
                buckets[size_t(b)].append(int(i));
            ++total;
        }
        if (i % 256 == 255 && watch.nsecsElapsed() >= qint64(slice.count()) * 1000) {
            co_await zeroDelay();
            if (isCancelled())
                co_return std::nullopt;
            watch.restart();
        }
    }
    if (isCancelled())
        co_return std::nullopt;
    GuideSearchResult r;
    r.total = total;
    // Even buckets hold the channels with data, hence the parity test.
    for (int b = 0; b < 6 && r.hits.size() < limit; ++b)
        for (int i : buckets[size_t(b)]) {
            if (r.hits.size() >= limit)
                break;
            r.hits.append(GuideSearchHit{i, b % 2 == 0});
        }
    std::optional<GuideSearchResult> out = std::move(r);
    co_return out;
}
