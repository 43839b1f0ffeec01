#pragma once

// The values the phone browser is built from: category entries, the load
// state of a section, paged item sources and the backend interface the
// controller reads everything through.

#include "models/channel.h"
#include "models/content_section.h"
#include "screens/master_search_ui/master_search_controller.h"
#include "widgets/section_loading_panel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <QCoroTask>

#include <memory>
#include <optional>

enum class PhoneCatKind { all, favourites, recent, category };

// One entry of the category panel and chips. The three fixed kinds carry
// an empty name.
struct PhoneCat {
    PhoneCatKind kind = PhoneCatKind::all;
    QString name;

    static PhoneCat all() { return {PhoneCatKind::all, {}}; }
    static PhoneCat favourites() { return {PhoneCatKind::favourites, {}}; }
    static PhoneCat recent() { return {PhoneCatKind::recent, {}}; }
    static PhoneCat category(const QString& name) { return {PhoneCatKind::category, name}; }
    bool isCategory() const { return kind == PhoneCatKind::category; }

    bool operator==(const PhoneCat&) const = default;
};

inline size_t qHash(const PhoneCat& c, size_t seed = 0)
{
    return qHashMulti(seed, int(c.kind), c.name);
}

using PhoneCounts = QHash<PhoneCat, int>;

enum class PhoneLoadKind { idle, ready, checking, preparing, busy, failed, empty };

struct PhoneSectionState {
    PhoneLoadKind kind = PhoneLoadKind::idle;
    std::optional<LoadingPanelData> panel;
    std::optional<ContentSection> busySection;

    static PhoneSectionState idle() { return {}; }
    static PhoneSectionState ready() { return {PhoneLoadKind::ready, std::nullopt, std::nullopt}; }
    static PhoneSectionState empty() { return {PhoneLoadKind::empty, std::nullopt, std::nullopt}; }
    static PhoneSectionState failed() { return {PhoneLoadKind::failed, LoadingPanelData::error(), std::nullopt}; }
    static PhoneSectionState checking() { return {PhoneLoadKind::checking, LoadingPanelData::checking(), std::nullopt}; }
    static PhoneSectionState preparing(LoadingPanelData panel) { return {PhoneLoadKind::preparing, panel, std::nullopt}; }
    static PhoneSectionState busy(ContentSection s) { return {PhoneLoadKind::busy, std::nullopt, s}; }

    bool operator==(const PhoneSectionState&) const = default;
};

// One page as read: a slot per position from the page's offset. A slot
// whose item could not be read stays empty, so the items after it keep
// their own positions.
using PhonePage = QVector<std::optional<Channel>>;

// The paged source of one category's items.
class PhoneListing {
public:
    virtual ~PhoneListing() = default;
    virtual int total() const = 0;
    // The slots from `offset`, at most `count`; empty at or past the end.
    virtual QCoro::Task<PhonePage> read(int offset, int count) = 0;
    // The whole list when it is held in memory, else null.
    virtual const QList<Channel>* items() const { return nullptr; }
};
using PhoneListingPtr = std::shared_ptr<PhoneListing>;

class PhoneListListing final : public PhoneListing {
public:
    explicit PhoneListListing(QList<Channel> items = {}) : _items(std::move(items)) {}
    int total() const override { return int(_items.size()); }
    QCoro::Task<PhonePage> read(int offset, int count) override;
    const QList<Channel>* items() const override { return &_items; }

private:
    QList<Channel> _items;
};

// A value that changes whenever a section's data changes (compared whole;
// `object` by identity).
struct PhoneDataToken {
    qint64 a = 0;
    qint64 b = 0;
    qint64 c = 0;
    const void* object = nullptr;
    bool operator==(const PhoneDataToken&) const = default;
};

// Everything the phone browser reads or changes outside itself. `changes`
// fires whenever the loader, its revision, the app state or the parental
// guard's revision changes.
class PhoneBrowserBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PhoneBrowserBackend() override = default;

    virtual PhoneSectionState stateOf(ContentSection section, bool requested) = 0;
    // Starts a load when none runs; true when it started one.
    virtual bool requestLoad(ContentSection section, bool force = false) = 0;
    virtual PhoneDataToken dataToken(ContentSection section) = 0;
    virtual QCoro::Task<QStringList> categoryNames(ContentSection section) = 0;
    virtual QCoro::Task<PhoneCounts> categoryCounts(ContentSection section) = 0;
    virtual QCoro::Task<PhoneListingPtr> listing(ContentSection section, PhoneCat cat) = 0;
    // Item id → watched fraction.
    virtual QCoro::Task<QHash<QString, double>> progress(ContentSection section) = 0;
    // The master search's fetch; empty for sections without one.
    virtual MasterSearchController::Fetch masterFetch(ContentSection section) = 0;
    virtual QCoro::Task<void> prepareSearch(ContentSection section) = 0;
    virtual QCoro::Task<void> toggleFavourite(Channel channel) = 0;
    virtual bool isFavourite(const Channel& channel) = 0;

signals:
    void changes();
    // The favourites changed, whatever changed them (a toggle here or on
    // another screen, a sync, a restore).
    void favouritesChanged();
};
