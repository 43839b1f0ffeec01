#pragma once

#include "models/channel.h"
#include "services/device_performance.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The searchable channels, their search keys and guide-data flags. Never
// changed once built, so queries may share it.
struct GuideSearchCorpus {
    QList<Channel> channels;
    QStringList keys;     // lower-case words separated by single spaces
    QByteArray dataFlags; // 1: the channel has guide data
};
using GuideSearchCorpusPtr = std::shared_ptr<const GuideSearchCorpus>;

struct GuideSearchHit {
    int index = 0; // position in the corpus
    bool hasData = false;
    bool operator==(const GuideSearchHit&) const = default;
};

struct GuideSearchResult {
    QList<GuideSearchHit> hits; // at most the cap, in rank order
    int total = 0;              // every match
    bool capped() const { return hits.size() < total; }
    static const GuideSearchResult& empty();
};

// The numbers a channel search (the guide's, the catch-up screen's) uses on
// a device tier: the most hits kept, the slice of the loop, and the pause
// after the last typed key before the query runs.
struct GuideSearchTuning {
    int cap = 60;
    std::chrono::microseconds slice{4000};
    int debounceMs = 180;
};
GuideSearchTuning guideSearchTuning(DeviceTier tier);

using GuideCancelled = std::function<bool()>;

// Both run on the UI loop in slices: every 256 items, once `slice` has
// passed, a zero-delay yield and a cancel check. None when cancelled.
QCoro::Task<GuideSearchCorpusPtr> buildGuideSearchCorpus(QList<Channel> channels, QByteArray flags, GuideCancelled isCancelled,
                                                         std::chrono::microseconds slice = std::chrono::microseconds(4000));
QCoro::Task<std::optional<GuideSearchResult>> searchGuideChannels(GuideSearchCorpusPtr corpus, QString query,
                                                                  GuideCancelled isCancelled, int cap,
                                                                  std::chrono::microseconds slice = std::chrono::microseconds(4000));
