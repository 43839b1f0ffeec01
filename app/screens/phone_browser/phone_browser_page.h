#pragma once

// The phone browser page of one catalogue section: the state behind
// PhoneBrowserPage.qml. It owns the section's `PhoneBrowserController`
// over a `ServicesPhoneBrowserBackend` (or a backend the caller hands in),
// decides the page's face and layout from the window, collapses the bar
// while the list scrolls, resets the list on a new view, runs the search
// and its Back rule, the category sheet, the rail switch and the item
// actions (open with one in flight at a time, options, details, hearts).

#include "models/channel.h"
#include "models/content_section.h"
#include "screens/phone_browser/phone_browser_controller.h"
#include "screens/phone_browser/phone_page_rules.h"
#include "screens/phone_browser/phone_play.h"
#include "widgets/library_tiles.h"
#include "widgets/phone_browser/phone_notch_rail.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppProvider;
class ParentalGuard;
class QQuickItem;
class Route;
class OlvoTextController;
struct XtreamCredentials;

// What the page reaches outside itself. `fromApp` wires the application;
// tests hand in a fake backend and their own actions.
struct PhonePageSources {
    // The backend the controller reads; when null the page builds the
    // application's own from the provider and owns it.
    PhoneBrowserBackend* backend = nullptr;
    PhoneBrowserController::Deps deps;
    ParentalGuard* guard = nullptr; // the process-wide one when null
    PhonePlayDeps play;
    std::function<QCoro::Task<std::optional<LibraryOption>>(Channel, LibraryOptionsParams)> options;
    std::function<QCoro::Task<bool>(Channel)> details;
    // The PIN prompt of a locked category.
    std::function<QCoro::Task<bool>(QObject* context, QString category)> unlock;
    std::function<void(QString text, QString icon, int ms)> snack;
    // The rail switch: replaces this page by the target's page.
    std::function<QCoro::Task<void>(PhoneRailTarget)> onSwitch;
    // Leaves the page (pops its route).
    std::function<void()> pop;

    static PhonePageSources fromApp(AppProvider* provider);
};

// The items of the selected category (or the filtered live list), read by
// index from the controller; an unread slot answers `present` false.
class PhonePageItems : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        PresentRole = Qt::UserRole + 1,
        NameRole,
        TitleRole,
        StreamRole,
        PictureRole,
        CategoryRole,
        TypeRole,
        FavouriteRole,
        ProgressRole,
        HiddenRole,
        HeadersRole,
        LockKeyRole,
    };
    explicit PhonePageItems(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setSource(std::function<int()> count, std::function<QVariantMap(int)> item);
    // Count changed: reset; otherwise every row's data changed. Asked while
    // a row is being read (its page came in at once), it waits for the
    // next turn of the event loop: views are not told of changes in the
    // middle of reading.
    void refresh();
    void refreshFavourites();
    // Forgets the row read last (what it shows may have changed unnoticed).
    void forgetRead() { _readRow = -1; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void refreshLater();
    // Forgets the row read last; true when a row is being read, and the
    // refresh is left to the next turn.
    bool deferredWhileReading();

    std::function<int()> _count;
    std::function<QVariantMap(int)> _item;
    int _rows = 0;
    // The row read last: a delegate reads its roles one after another.
    mutable int _readRow = -1;
    mutable QVariantMap _read;
    mutable int _reading = 0;
    bool _refreshQueued = false;
};

// The same items in rows of `columns`, for a list view that keeps the rows
// a fling leaves behind and gives them the next rows (the views of this Qt
// reuse the delegates of a list, not those of a grid). Row r holds the items
// r × columns up to `count` of them; `cells` are their roles by name, with
// `index` the item's own index; `present` is true when every item of the
// row has been read.
class PhonePageRows : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged FINAL)
public:
    enum Roles { FirstRole = Qt::UserRole + 1, CountRole, CellsRole, PresentRole };
    explicit PhonePageRows(QAbstractItemModel* items, QObject* parent = nullptr);
    int columns() const { return _columns; }
    void setColumns(int columns);
    // Forgets the row read last (what it shows may have changed unnoticed).
    void forgetRead() { _readRow = -1; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void columnsChanged();

private:
    int rowsOf(int items) const { return items <= 0 ? 0 : (items + _columns - 1) / _columns; }
    void reset();
    void itemsChanged(const QModelIndex& from, const QModelIndex& to);

    QAbstractItemModel* _items;
    QList<QPair<int, QString>> _roles;
    int _columns = 1;
    int _rows = 0;
    // The row read last: a delegate reads its roles one after another.
    mutable int _readRow = -1;
    mutable QVariantList _cells;
    mutable bool _present = false;
};

class PhoneBrowserPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int section READ sectionIndex WRITE setSectionIndex NOTIFY changed FINAL)
    Q_PROPERTY(bool focusSearch READ focusSearch WRITE setFocusSearch NOTIFY changed FINAL)
    Q_PROPERTY(QObject* provider READ provider WRITE setProvider NOTIFY changed FINAL)
    Q_PROPERTY(int view READ view NOTIFY changed FINAL)
    Q_PROPERTY(QString sectionTitleKey READ sectionTitleKey NOTIFY changed FINAL)
    Q_PROPERTY(QString runningTitleKey READ runningTitleKey NOTIFY changed FINAL)
    Q_PROPERTY(QString stage READ stage NOTIFY changed FINAL)
    Q_PROPERTY(double received READ received NOTIFY changed FINAL)
    Q_PROPERTY(double total READ total NOTIFY changed FINAL)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed FINAL)
    Q_PROPERTY(bool leftPanel READ leftPanel NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool searchInBar READ searchInBar NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double headerExtent READ headerExtent NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double chipRowHeight READ chipRowHeight NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool compact READ compact NOTIFY layoutChanged FINAL)
    Q_PROPERTY(int railSide READ railSide NOTIFY layoutChanged FINAL)
    Q_PROPERTY(int railCurrent READ railCurrent NOTIFY changed FINAL)
    Q_PROPERTY(bool namesLoaded READ namesLoaded NOTIFY changed FINAL)
    Q_PROPERTY(bool countShown READ countShown NOTIFY changed FINAL)
    Q_PROPERTY(int countValue READ countValue NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed FINAL)
    Q_PROPERTY(int selectedChip READ selectedChip NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList panelRows READ panelRows NOTIFY changed FINAL)
    Q_PROPERTY(int selectedPanelRow READ selectedPanelRow NOTIFY changed FINAL)
    Q_PROPERTY(int body READ body NOTIFY changed FINAL)
    // The listing of the category shown is still coming (the items shown,
    // if any, are the previous one's).
    Q_PROPERTY(bool listLoading READ listLoading NOTIFY changed FINAL)
    Q_PROPERTY(QString hintKey READ hintKey NOTIFY changed FINAL)
    Q_PROPERTY(QString lockCardKey READ lockCardKey NOTIFY changed FINAL)
    Q_PROPERTY(int masterBody READ masterBody NOTIFY changed FINAL)
    Q_PROPERTY(QString masterHintKey READ masterHintKey NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList hits READ hits NOTIFY changed FINAL)
    Q_PROPERTY(QString query READ query NOTIFY changed FINAL)
    Q_PROPERTY(QString searchHintKey READ searchHintKey NOTIFY changed FINAL)
    Q_PROPERTY(bool opening READ opening NOTIFY changed FINAL)
    Q_PROPERTY(bool switching READ switching NOTIFY changed FINAL)
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY sheetChanged FINAL)
    Q_PROPERTY(QVariantList sheetRows READ sheetRows NOTIFY sheetChanged FINAL)
    Q_PROPERTY(QAbstractItemModel* items READ items CONSTANT FINAL)
    Q_PROPERTY(OlvoTextController* searchText READ searchText CONSTANT FINAL)
    Q_PROPERTY(OlvoTextController* sheetText READ sheetText CONSTANT FINAL)
    Q_PROPERTY(bool rtl READ rtl NOTIFY layoutChanged FINAL)
public:
    explicit PhoneBrowserPageState(QObject* parent = nullptr);
    ~PhoneBrowserPageState() override;

    // Tests: the sources to use instead of the application's (before start).
    void setSources(PhonePageSources sources);

    // The rail switch of pages whose sources bring none: replaces the page
    // of route `from` (the home screen installs it).
    using Switcher = std::function<QCoro::Task<void>(Route* from, PhoneRailTarget target)>;
    static void setSwitcher(Switcher switcher);

    // The page route of a section (not pushed yet).
    static Route* route(ContentSection section, bool focusSearch = false);
    static QUrl viewUrl();

    Q_INVOKABLE void start();
    Q_INVOKABLE void dispose();
    Q_INVOKABLE void attachRoute(QQuickItem* view);
    void setRoute(Route* route);

    // The window the page lays itself out in.
    Q_INVOKABLE void setWindow(double width, double height, double textScale, bool rtl, double leftInset,
                               double rightInset);
    // The list's geometry for a list or grid `width` wide.
    Q_INVOKABLE int liveColumns(double width) const;
    Q_INVOKABLE double liveRowExtent(double width) const;
    Q_INVOKABLE QVariantMap gridMetrics(double width) const;
    Q_INVOKABLE double masterRowExtent() const;
    Q_INVOKABLE double panelWidth(double width) const;
    Q_INVOKABLE double sheetRowExtent() const;

    // A change of the list's position.
    Q_INVOKABLE void onScroll(double offset);
    // The master list's distance from its end.
    Q_INVOKABLE void onMasterScroll(double extentBelow);
    Q_INVOKABLE void setSearchFocused(bool focused);
    Q_INVOKABLE void setQuery(const QString& text);
    Q_INVOKABLE void submitSearch();
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void revealSearch();
    Q_INVOKABLE void selectChip(int index);
    Q_INVOKABLE void selectPanelRow(int index);
    Q_INVOKABLE void openAllCategories();
    Q_INVOKABLE void setSheetFilter(const QString& text);
    Q_INVOKABLE void chooseSheetRow(int index);
    Q_INVOKABLE void closeSheet();
    Q_INVOKABLE void openItem(int index);
    Q_INVOKABLE void itemOptions(int index);
    Q_INVOKABLE void toggleHeart(int index);
    Q_INVOKABLE void openHit(int index);
    Q_INVOKABLE void goToHitCategory(int index);
    Q_INVOKABLE void unlockCategory();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void railSwitch(int target);
    // Back from the page: a sheet closes, a search clears, else the page leaves.
    Q_INVOKABLE void back();
    Q_INVOKABLE void navigateBack();

    int sectionIndex() const { return int(_section); }
    void setSectionIndex(int s);
    ContentSection section() const { return _section; }
    bool focusSearch() const { return _focusSearch; }
    void setFocusSearch(bool v);
    QObject* provider() const { return _provider; }
    void setProvider(QObject* p);

    int view() const;
    QString sectionTitleKey() const { return phoneSectionTitleKey(_section); }
    QString runningTitleKey() const;
    QString stage() const;
    double received() const;
    double total() const;
    double fraction() const;
    bool leftPanel() const { return _layout.leftPanel; }
    bool searchInBar() const { return _layout.searchInBar; }
    double headerExtent() const { return _layout.headerExtent; }
    double chipRowHeight() const { return phoneChipRowHeight(_textScale); }
    bool compact() const { return _collapse.compact(); }
    int railSide() const { return _railSide; }
    int railCurrent() const;
    bool namesLoaded() const { return _c && _c->namesLoaded(); }
    bool countShown() const;
    int countValue() const;
    QVariantList chips() const;
    int selectedChip() const;
    QVariantList panelRows() const;
    int selectedPanelRow() const;
    int body() const { return int(bodyChoice().body); }
    bool listLoading() const { return _c && _c->listLoading(); }
    QString hintKey() const { return bodyChoice().hintKey; }
    // What the lock card says: whose lock holds the selected category.
    QString lockCardKey() const;
    PhoneBodyChoice bodyChoice() const;
    int masterBody() const;
    QString masterHintKey() const;
    QVariantList hits() const;
    QString query() const { return _c ? _c->query() : QString(); }
    QString searchHintKey() const;
    bool opening() const { return _opening; }
    bool switching() const { return _switching; }
    bool sheetOpen() const { return bool(_sheet); }
    QVariantList sheetRows() const;
    QAbstractItemModel* items() { return &_items; }
    // The items in rows of `columns` (the one row model, set to them).
    Q_INVOKABLE QAbstractItemModel* rowsOf(int columns)
    {
        _itemRows.setColumns(columns);
        return &_itemRows;
    }
    OlvoTextController* searchText() const { return _searchText; }
    OlvoTextController* sheetText() const { return _sheetText; }
    bool rtl() const { return _rtl; }
    PhoneBrowserController* controller() const { return _c.get(); }
    const PhoneBarCollapse& collapse() const { return _collapse; }

signals:
    void changed();
    void layoutChanged();
    void sheetChanged();
    // The list goes back to its top (a new view or the search button).
    void scrollToTopRequested();
    void searchFocusRequested(bool edit);
    void searchBlurRequested();
    // The chip row and the panel scroll their selected entry into view.
    void revealSelectedRequested();

private:
    void _onControllerChanged();
    void _setCompact(bool changedNow);
    void _askCountsOnce();
    ParentalGuard& guard() const;
    std::optional<Channel> _itemAt(int index) const;
    QVariantMap _itemMap(int index) const;
    QVariantMap _catEntry(const PhoneCat& cat, bool selected) const;
    void _choose(const PhoneCat& cat);
    static QCoro::Task<void> _open(QPointer<PhoneBrowserPageState> self, Channel channel, QList<Channel> zap,
                                   int zapIndex);
    static QCoro::Task<void> _options(QPointer<PhoneBrowserPageState> self, Channel channel);
    static QCoro::Task<void> _toggleMovieFav(QPointer<PhoneBrowserPageState> self, Channel channel);
    static QCoro::Task<void> _switchTo(QPointer<PhoneBrowserPageState> self, PhoneRailTarget target);
    static QCoro::Task<void> _unlock(QPointer<PhoneBrowserPageState> self, QString category);

    ContentSection _section = ContentSection::live;
    bool _focusSearch = false;
    QPointer<QObject> _provider;
    std::optional<PhonePageSources> _sources;
    std::unique_ptr<PhoneBrowserBackend> _ownBackend;
    std::unique_ptr<PhoneBrowserController> _c;
    QPointer<Route> _route;
    PhonePageItems _items;
    PhonePageRows _itemRows;
    OlvoTextController* _searchText = nullptr;
    OlvoTextController* _sheetText = nullptr;
    QSizeF _size{360, 640};
    double _textScale = 1.0;
    bool _rtl = false;
    int _railSide = -1;
    PhonePageLayout _layout;
    PhoneBarCollapse _collapse;
    bool _searchFocused = false;
    bool _opening = false;
    bool _switching = false;
    bool _countsAsked = false;
    bool _started = false;
    bool _disposed = false;
    std::optional<size_t> _signature;
    QString _lastShown;
    int _lastListRevision = -1;
    // The open category sheet: its pinned rows, names and filter.
    struct Sheet {
        QList<PhoneCat> pinned;
        QStringList names;
        PhoneSheetFilter filter;
    };
    std::optional<Sheet> _sheet;
};
