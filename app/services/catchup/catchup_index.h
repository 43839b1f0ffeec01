#pragma once

#include "services/catchup/catchup_archive.h"
#include "services/epg_guide_index.h"

#include <QList>

#include <QCoroTask>

#include <functional>
#include <memory>

using CatchupArchivePtr = std::shared_ptr<const CatchupArchive>;

// The guide index over the live channels that keep an archive and are not
// hidden by the parental lock.
struct CatchupIndex {
    GuideIndexPtr guide;
    QList<Channel> channels; // kept channels, in live-list order
    CatchupArchivePtr archive;
    int daysFor(const Channel& c) const;
};
using CatchupIndexPtr = std::shared_ptr<const CatchupIndex>;

int catchupDaysFor(const Channel& channel, const CatchupArchive* archive);

using CatchupHidden = std::function<bool(const Channel&)>;

// None when cancelled.
QCoro::Task<CatchupIndexPtr> buildCatchupIndex(QList<Channel> live, CatchupArchivePtr archive, CatchupCancelled cancelled,
                                               CatchupHidden isHidden);

// One index for the same live list object, archive object and lock revision.
class CatchupIndexCache {
public:
    static quint64 generation();
    static CatchupIndexPtr lookup(const QList<Channel>& live, const CatchupArchivePtr& archive, int revision);
    // Ignored when an invalidation happened since `generationAtStart`.
    static void store(const QList<Channel>& live, const CatchupArchivePtr& archive, int revision, CatchupIndexPtr index,
                      quint64 generationAtStart);
    static void invalidate();
};
