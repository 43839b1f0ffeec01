#pragma once

// The state of the phone browser page for one section: the load state,
// the category names and the panel built from them, the selected category
// and its items read page by page, the live name filter, the master search
// of movies and series, the counts, the watched fractions and the
// favourite marks. Everything is read through a `PhoneBrowserBackend`;
// every asynchronous result carries the generation it was asked under and
// is dropped when a newer read (or `dispose`) came first.

#include "models/content_section.h"
#include "screens/master_search_ui/master_search_controller.h"
#include "screens/phone_browser/phone_browser_models.h"
#include "services/device_performance.h"
#include "utils/player_timers.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

class ParentalGuard;

class PhoneBrowserController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int listRevision READ listRevision NOTIFY listRevisionChanged FINAL)
    Q_PROPERTY(int favouritesRevision READ favouritesRevision NOTIFY favouritesRevisionChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)
    Q_PROPERTY(bool locked READ locked NOTIFY changed FINAL)
    Q_PROPERTY(bool listLoading READ listLoading NOTIFY changed FINAL)
    Q_PROPERTY(QString query READ query NOTIFY changed FINAL)
    Q_PROPERTY(bool masterActive READ masterActive NOTIFY changed FINAL)
public:
    static constexpr int kPageSize = 60;
    static constexpr int kLowTierPageSize = 48;
    static constexpr int kMaxPages = 14;
    static constexpr int kFilterMs = 200;

    struct Deps {
        ParentalGuard* guard = nullptr;       // the process-wide guard when null
        PlayerTimers* timers = nullptr;       // real timers when null
        std::optional<DeviceTier> tier;       // the device's tier when unset
    };

    PhoneBrowserController(PhoneBrowserBackend* backend, ContentSection section, QObject* parent = nullptr);
    PhoneBrowserController(PhoneBrowserBackend* backend, ContentSection section, Deps deps,
                           QObject* parent = nullptr);
    ~PhoneBrowserController() override;

    void start();
    void dispose();

    std::optional<Channel> itemAt(int index);
    int count() const;
    const QList<Channel>* memoryList() const;
    std::optional<int> countFor(const PhoneCat& cat) const;
    void ensureCounts();
    QList<PhoneCat> chips() const;
    void select(const PhoneCat& cat);
    // A master hit's category: the search ends and the category shows, also
    // when it is the one selected already.
    void goToCategory(const QString& name);
    void setQuery(const QString& text);
    void clearQuery();
    void onSearchFocus();
    bool searchActive() const { return !_query.trimmed().isEmpty(); }
    bool masterActive() const;
    void retry();
    QCoro::Task<void> toggleFavourite(Channel channel);
    bool isFavourite(const Channel& channel) const { return _backend->isFavourite(channel); }
    std::optional<double> progressOf(const Channel& channel) const;

    ContentSection section() const { return _section; }
    int pageSize() const { return _pageSize; }
    const PhoneSectionState& state() const { return _state; }
    const QStringList& names() const { return _names; }
    bool namesLoaded() const { return _namesLoaded; }
    const PhoneCat& selected() const { return _selected; }
    bool listLoading() const { return _listLoading; }
    bool locked() const { return _locked; }
    const QString& query() const { return _query; }
    const QList<PhoneCat>& panel() const { return _panel; }
    const PhoneCounts& counts() const { return _counts; }
    int listRevision() const { return _listRevision; }
    int favouritesRevision() const { return _favouritesRevision; }
    MasterSearchController* master() const { return _master.get(); }
    bool disposed() const { return _disposed; }
    // The page numbers held now, and those being read.
    QList<int> storedPages() const { return _pages.keys(); }
    bool pageInFlight(int page) const { return _inFlight.contains(page); }
    const PhoneListingPtr& listing() const { return _listing; }

signals:
    void changed();
    void listRevisionChanged();
    void favouritesRevisionChanged();

private:
    struct StoredPage {
        PhonePage items;
        quint64 order = 0;   // when it was stored, for ties of eviction
        bool gaps = false;   // some slot is empty or the page came back short
        bool settled = false; // read again once and nothing changed
    };

    ParentalGuard& guard() const;
    void _notify();
    void _bumpList();
    void _onBackend();
    void _onGuard();
    void _onFavourites();
    void _buildPanel();
    void _clearSearchState();
    void _applyView();
    void _ensurePage(int page, bool again = false);
    void _openListingNow();
    void _cancelFilter();
    static QCoro::Task<void> _loadNames(QPointer<PhoneBrowserController> self);
    static QCoro::Task<void> _openListing(QPointer<PhoneBrowserController> self);
    static QCoro::Task<void> _loadCounts(QPointer<PhoneBrowserController> self);
    static QCoro::Task<void> _loadProgress(QPointer<PhoneBrowserController> self);
    static QCoro::Task<void> _readPage(QPointer<PhoneBrowserController> self, PhoneListingPtr listing, int page,
                                       int gen);

    PhoneBrowserBackend* _backend;
    ContentSection _section;
    Deps _deps;
    int _pageSize;
    std::unique_ptr<MasterSearchController> _master;
    PhoneSectionState _state;
    QStringList _names;
    bool _namesLoaded = false;
    PhoneCat _selected = PhoneCat::all();
    bool _listLoading = false;
    bool _locked = false;
    QString _query;
    QHash<QString, double> _progress;
    int _listRevision = 0;
    int _favouritesRevision = 0;
    bool _disposed = false;
    bool _started = false;
    bool _loadRequested = false;
    bool _searchPrepared = false;
    bool _countsWanted = false;
    std::optional<PhoneDataToken> _lastToken;
    int _namesGen = 0;
    int _listGen = 0;
    int _countsGen = 0;
    PhoneListingPtr _listing;
    std::optional<QList<Channel>> _view;
    QHash<int, StoredPage> _pages;
    QSet<int> _inFlight;
    int _currentPage = 0;
    quint64 _storeSeq = 0;
    std::shared_ptr<PlayerTimer> _filterTimer;
    int _lastGuardRevision = -1;
    QList<PhoneCat> _panel;
    PhoneCounts _counts;
    QMetaObject::Connection _backendConn;
    QMetaObject::Connection _guardConn;
    QMetaObject::Connection _favouritesConn;
    // Toggles of this page under way.
    int _ownToggles = 0;
    QMetaObject::Connection _masterConn;
};
