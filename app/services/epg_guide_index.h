#pragma once

#include "models/channel.h"
#include "services/epg/epg_store.h"
#include "utils/channel_sort_mode.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class EpgService;

// One channel row of the guide: the channel (pointing into the list the
// index was built from, which the index keeps alive) and its programmes.
class GuideRow {
public:
    GuideRow(const Channel* channel, EpgSchedule programmes) : programmes(std::move(programmes)), _channel(channel) {}
    const Channel& channel() const { return *_channel; }
    const Channel* channelPtr() const { return _channel; }
    EpgSchedule programmes;
    // The cleaned channel name, computed once.
    const QString& name() const;

private:
    const Channel* _channel;
    mutable std::optional<QString> _name;
};

// One category: rows given directly, or sorted from source rows on first use.
class GuideCat {
public:
    GuideCat(QString key, QList<GuideRow> rows);
    GuideCat(QString key, std::shared_ptr<const QList<GuideRow>> source, ChannelSortMode mode);

    QString key;
    int count = 0;
    const QList<GuideRow>& rows() const;
    const QString& label() const;
    bool isUncategorized() const { return key == Channel::kUncategorized; }

private:
    std::shared_ptr<const QList<GuideRow>> _source;
    ChannelSortMode _mode = ChannelSortMode::providerDefault;
    mutable std::shared_ptr<const QList<GuideRow>> _rows;
    mutable std::optional<QString> _label;
};

class GuideIndex;
using GuideIndexPtr = std::shared_ptr<const GuideIndex>;

// Live channels with guide data by category, in display order.
class GuideIndex : public std::enable_shared_from_this<GuideIndex> {
public:
    GuideIndex(QList<GuideCat> cats, std::optional<QByteArray> dataFlags, QList<Channel> channels);
    static const GuideIndexPtr& empty();

    QList<GuideCat> cats;
    std::optional<QByteArray> dataFlags;

    // The A–Z or Z–A view (memoised); the index itself for other modes.
    GuideIndexPtr orderedFor(ChannelSortMode mode) const;
    int indexOfKey(const QString& key) const;
    // The channel list the rows point into.
    const QList<Channel>& channels() const { return _channels; }

private:
    QList<Channel> _channels;
    mutable QHash<int, GuideIndexPtr> _views;
};

QString guideCategoryKey(const Channel& channel);

using GuideProgrammesOf = std::function<EpgSchedule(const Channel&)>;

// Built on the UI loop in slices (a yield every 64 channels once 6 ms have
// passed); none when cancelled.
QCoro::Task<GuideIndexPtr> buildGuideIndex(QList<Channel> channels, GuideProgrammesOf programmesOf,
                                           std::function<bool()> isCancelled,
                                           std::function<void(double)> onProgress = {});

// One byte per channel: 1 when that very channel (by identity) has a row.
QByteArray guideDataFlagsFromIndex(const QList<Channel>& channels, const GuideIndex& index);

// The last index built for the guide screen, for the same channel list
// (by identity) and the same guide data version.
class GuideIndexCache {
public:
    static GuideIndexPtr lookup(const QList<Channel>& channels, int revision);
    static void store(const QList<Channel>& channels, int revision, GuideIndexPtr index);
    static void forget();
    // Forgets the index when the service's data version moves (once per
    // process; the process-wide service unless given).
    static void watch(EpgService* service = nullptr);
};
