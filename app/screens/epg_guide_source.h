#pragma once

// What the guide screen reads and calls outside itself. The screen depends
// on these interfaces alone; `LiveGuideSource` implements them over the
// guide service and the app state hub, tests hand in fakes.

#include "models/channel.h"
#include "screens/epg_guide_rules.h"
#include "services/epg/epg_refresh_job.h"
#include "services/epg_guide_index.h"
#include "services/epg_guide_search.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class AppProvider;
class GuideSearchSource;
class GuideUpdateSource;

class GuideSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual qint64 nowMs() const = 0;
    virtual int epgDataVersion() const = 0;
    virtual bool epgHasData() const = 0;
    // A restore of the stored guide is reading the file.
    virtual bool epgLoading() const = 0;
    // The guide URL of the active playlist.
    virtual std::optional<QString> deriveEpgUrl() = 0;
    virtual QCoro::Task<void> loadEpg(QString url) = 0;
    // Watched: the provider or its catalogue is still loading.
    virtual bool providerRestoring() const = 0;
    // Watched: the live channels the guide shows (the same list object
    // until they change).
    virtual QList<Channel> liveChannels() const = 0;
    // None when cancelled.
    virtual QCoro::Task<GuideIndexPtr> buildIndex(QList<Channel> channels, std::function<bool()> isCancelled,
                                                  std::function<void(double)> onProgress, int version) = 0;
    // Completes when the player has closed.
    virtual QCoro::Task<void> openPlayer(QObject* context, Channel channel) = 0;
    // The update operations, when this source has them.
    virtual GuideUpdateSource* updates() { return nullptr; }
    // The channel search, when this source has it.
    virtual GuideSearchSource* search() { return nullptr; }

signals:
    // New guide data was published.
    void epgChanged();
    // A watched value may have changed.
    void watchedChanged();
    // The running update reported progress.
    void updateProgressChanged();
};

class GuideUpdateSource {
public:
    virtual ~GuideUpdateSource() = default;
    // Joins an update that runs already.
    virtual QCoro::Task<GuideUpdateResult> update(QString url, QList<Channel> channels) = 0;
    virtual std::optional<GuideCacheInfo> cacheInfo() const = 0;
    // True when a stored guide was found and loaded.
    virtual QCoro::Task<bool> restoreCache(QString url) = 0;
    virtual std::optional<GuideUpdateProgress> updateProgress() const = 0;
    virtual void cancelUpdate() = 0;
    // An update runs, whoever started it.
    virtual bool isUpdating() const = 0;
};

class GuideSearchSource {
public:
    virtual ~GuideSearchSource() = default;
    // None when cancelled.
    virtual QCoro::Task<GuideSearchCorpusPtr> buildSearchCorpus(QList<Channel> channels, QByteArray flags,
                                                                std::function<bool()> isCancelled) = 0;
    virtual QCoro::Task<std::optional<GuideSearchResult>> searchChannels(GuideSearchCorpusPtr corpus, QString query,
                                                                         std::function<bool()> isCancelled) = 0;
};

// The guide over the app's services: `EpgService`, the app state hub and
// the guide index cache.
class LiveGuideSource final : public GuideSource, public GuideUpdateSource, public GuideSearchSource {
    Q_OBJECT
public:
    explicit LiveGuideSource(AppProvider* provider, QObject* parent = nullptr);

    qint64 nowMs() const override;
    int epgDataVersion() const override;
    bool epgHasData() const override;
    bool epgLoading() const override;
    std::optional<QString> deriveEpgUrl() override;
    QCoro::Task<void> loadEpg(QString url) override;
    bool providerRestoring() const override;
    QList<Channel> liveChannels() const override;
    QCoro::Task<GuideIndexPtr> buildIndex(QList<Channel> channels, std::function<bool()> isCancelled,
                                          std::function<void(double)> onProgress, int version) override;
    QCoro::Task<void> openPlayer(QObject* context, Channel channel) override;
    GuideUpdateSource* updates() override { return this; }
    GuideSearchSource* search() override { return this; }

    // Slices of 3 ms and 40 hits on the low device tier, else 4 ms and 60.
    QCoro::Task<GuideSearchCorpusPtr> buildSearchCorpus(QList<Channel> channels, QByteArray flags,
                                                        std::function<bool()> isCancelled) override;
    QCoro::Task<std::optional<GuideSearchResult>> searchChannels(GuideSearchCorpusPtr corpus, QString query,
                                                                 std::function<bool()> isCancelled) override;

    QCoro::Task<GuideUpdateResult> update(QString url, QList<Channel> channels) override;
    std::optional<GuideCacheInfo> cacheInfo() const override;
    QCoro::Task<bool> restoreCache(QString url) override;
    std::optional<GuideUpdateProgress> updateProgress() const override;
    void cancelUpdate() override;
    bool isUpdating() const override;

    // The guide service's progress mapped to the screen's type.
    static std::optional<GuideUpdateProgress> mapProgress(const std::optional<EpgJobProgress>& p);

private:
    QPointer<AppProvider> _provider;
};
