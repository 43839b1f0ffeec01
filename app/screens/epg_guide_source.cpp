/*
 * Adapts the app's guide service, playlist state and player routing to the interfaces the guide
 * screen works against. Service and provider signals are turned into three coarse ones, after
 * which the screen reads the current values again through the getters. Most calls pass straight
 * through to a shared service, while index building goes through a cache and search work takes its
 * limits from the device tier. The provider is held weakly and can be absent, so the methods that
 * read it have an answer for that case.
 */
#include "screens/epg_guide_source.h"

#include "navigation/navigator.h"
#include "providers/app_provider.h"
#include "providers/live_list_restoring.h"
#include "screens/player_route.h"
#include "services/arabic_content.h"
#include "services/device_performance.h"
#include "services/epg_service.h"
#include "services/live_engine_router.h"
#include "services/content_order_pref.h"
#include "utils/clock.h"
#include "models/text_sanitizer.h"

// The signal arguments are dropped, since listeners read the values back themselves. Loading,
// updating and provider changes all end in watchedChanged, while new guide data and progress keep
// signals of their own. Without a provider only the service is observed.
LiveGuideSource::LiveGuideSource(AppProvider* provider, QObject* parent) : GuideSource(parent), _provider(provider)
{
    EpgService& epg = EpgService::instance();
    connect(&epg, &EpgService::changedChanged, this, [this](int) { emit epgChanged(); });
    connect(&epg, &EpgService::loadingChanged, this, &GuideSource::watchedChanged);
    connect(&epg, &EpgService::updatingChanged, this, &GuideSource::watchedChanged);
    connect(&epg, &EpgService::progressChanged, this, &GuideSource::updateProgressChanged);
    if (provider)
        connect(provider, &AppProvider::changed, this, [this](const QString&) { emit watchedChanged(); });
}

qint64 LiveGuideSource::nowMs() const { return Clock::instance().nowMs(); }
int LiveGuideSource::epgDataVersion() const { return EpgService::instance().dataVersion(); }
bool LiveGuideSource::epgHasData() const { return EpgService::instance().hasData(); }
bool LiveGuideSource::epgLoading() const { return EpgService::instance().loading(); }

// Collects every place a guide address can come from: the playlist's metadata, if the value there
// is a string, and the device record with its playlist and account fields. The choice between them
// is left to EpgService. Sources that are missing stay unset.
std::optional<QString> LiveGuideSource::deriveEpgUrl()
{
    EpgUrlSources sources;
    if (_provider) {
        const PlaylistDataPtr data = _provider->playlistData();
        if (data && data->metadata.value(QStringLiteral("epgUrl")).isString())
            sources.playlistEpgUrl = data->metadata.value(QStringLiteral("epgUrl")).toString();
        if (const auto& record = _provider->deviceRecord()) {
            sources.playlistUrl = record->playlistUrl;
            sources.xtreamUrl = record->xtreamUrl;
            sources.xtreamUser = record->xtreamUsername;
            sources.xtreamPassword = record->xtreamPassword;
        }
    }
    std::optional<QString> url = EpgService::deriveEpgUrl(sources);
    // This getter has a side effect: the service is told which address to expect. An empty address
    // is not announced, though it is still returned.
    if (url && !url->isEmpty())
        EpgService::instance().expectProvider(*url);
    return url;
}

QCoro::Task<void> LiveGuideSource::loadEpg(QString url) { return EpgService::instance().load(std::move(url)); }

bool LiveGuideSource::providerRestoring() const
{
    // Without a provider there is nothing to wait for, so the answer is false.
    return _provider && liveListRestoring(*_provider);
}

QList<Channel> LiveGuideSource::liveChannels() const
{
    const PlaylistDataPtr data = _provider ? _provider->playlistData() : PlaylistDataPtr();
    if (!data)
        return {};
    // The preference is read on each call, so a change of it takes effect with the next read.
    // Without playlist data the list is empty.
    if (ContentOrderPref::hideArabic().value())
        return ArabicContent::filterChannels(data->liveTv);
    return data->liveTv;
}

QCoro::Task<GuideIndexPtr> LiveGuideSource::buildIndex(QList<Channel> channels, std::function<bool()> isCancelled,
                                                       std::function<void(double)> onProgress, int version)
{
    // The cache is asked first, by channel list and data version together. On a hit neither
    // isCancelled nor onProgress is ever called.
    if (GuideIndexPtr hit = GuideIndexCache::lookup(channels, version))
        co_return hit;
    GuideProgrammesOf resolve = [](const Channel& c) -> EpgSchedule {
        // A channel without a guide id is looked up with an empty id and its cleaned name, so the
        // name is always passed along as a second way to match.
        return EpgService::instance()._resolve(c.tvgId.value_or(QString()), TextSanitizer::clean(c.name));
    };
    GuideIndexPtr index = co_await buildGuideIndex(channels, std::move(resolve), std::move(isCancelled), std::move(onProgress));
    // A cancelled build yields null and is not stored; otherwise the next request for the same
    // version would find no usable index in the cache.
    if (index)
        GuideIndexCache::store(channels, version, index);
    co_return index;
}

QCoro::Task<void> LiveGuideSource::openPlayer(QObject* context, Channel channel)
{
    auto opening = LiveEngineRouter::open(context, std::move(channel), PlayerRoute::standardOpener(&Navigator::root()));
    co_await opening;
}

QCoro::Task<GuideUpdateResult> LiveGuideSource::update(QString url, QList<Channel> channels)
{
    const EpgUpdateResult r = co_await EpgService::instance().update(std::move(url), std::move(channels));
    // The results are mapped by name, so the two enums may be ordered differently. A value outside
    // the listed ones counts as failed.
    switch (r) {
    case EpgUpdateResult::ok: co_return GuideUpdateResult::ok;
    case EpgUpdateResult::failed: co_return GuideUpdateResult::failed;
    case EpgUpdateResult::cancelled: co_return GuideUpdateResult::cancelled;
    case EpgUpdateResult::empty: co_return GuideUpdateResult::empty;
    case EpgUpdateResult::notStored: co_return GuideUpdateResult::notStored;
    }
    co_return GuideUpdateResult::failed;
}

std::optional<GuideCacheInfo> LiveGuideSource::cacheInfo() const
{
    const auto info = EpgService::instance().cacheInfo();
    if (!info)
        return std::nullopt;
    return GuideCacheInfo{info->builtAt, info->stillValid, info->wireBytes};
}

QCoro::Task<bool> LiveGuideSource::restoreCache(QString url) { return EpgService::instance().restoreFromCache(std::move(url)); }

std::optional<GuideUpdateProgress> LiveGuideSource::mapProgress(const std::optional<EpgJobProgress>& p)
{
    if (!p)
        return std::nullopt;
    // The stage is converted by its number, unlike the update result above. Both stage enums must
    // therefore keep the same order: stage 2 of the service becomes stage 2 of the screen.
    return GuideUpdateProgress{GuideUpdateStage(int(p->stage)), p->received, p->total, p->fraction};
}

std::optional<GuideUpdateProgress> LiveGuideSource::updateProgress() const
{
    return mapProgress(EpgService::instance().progress());
}

void LiveGuideSource::cancelUpdate() { EpgService::instance().cancelUpdate(); }
bool LiveGuideSource::isUpdating() const { return EpgService::instance().updating(); }

// Not a coroutine itself: the arguments are moved into the builder and its task is handed on. The
// slice comes from the tier at the time of the call.
QCoro::Task<GuideSearchCorpusPtr> LiveGuideSource::buildSearchCorpus(QList<Channel> channels, QByteArray flags,
                                                                     std::function<bool()> isCancelled)
{
    const GuideSearchTuning t = guideSearchTuning(DevicePerformance::instance().tier());
    return buildGuideSearchCorpus(std::move(channels), std::move(flags), std::move(isCancelled), t.slice);
}

QCoro::Task<std::optional<GuideSearchResult>> LiveGuideSource::searchChannels(GuideSearchCorpusPtr corpus, QString query,
                                                                              std::function<bool()> isCancelled)
{
    const GuideSearchTuning t = guideSearchTuning(DevicePerformance::instance().tier());
    // The cap limits how many hits are returned and the slice how long one stretch of work lasts.
    // On a low tier at most 40 hits come back, which the result view reports through its capped
    // text.
    return searchGuideChannels(std::move(corpus), std::move(query), std::move(isCancelled), t.cap, t.slice);
}
