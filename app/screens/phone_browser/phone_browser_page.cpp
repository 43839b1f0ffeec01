/*
 * Backs the phone browser's view for one section: it owns the controller, republishes its state as
 * plain values and list models, and turns taps into controller calls or player, menu, unlock and
 * rail actions. An item travels from the controller through `_itemMap` into `PhonePageItems`, and
 * `PhonePageRows` groups those items into rows of several cells. Controller signals come back
 * through `_onControllerChanged`, which drops the cached rows, works out the layout again and
 * tells the view. The section, the provider and the sources have to be set before `start()`, which
 * builds the controller from them; `dispose()` cuts the signals. The coroutines hold the page by
 * `QPointer`, because it can be destroyed while a player, menu or PIN prompt is open.
 */
#include "screens/phone_browser/phone_browser_page.h"

#include "design/olvo_tokens.h"
#include "l10n/l10n_qml.h"
#include "models/text_sanitizer.h"
#include "navigation/navigator.h"
#include "navigation/route_of_item.h"
#include "providers/app_provider.h"
#include "screens/phone_browser/phone_browser_backend.h"
#include "screens/phone_browser/phone_browser_policy.h"
#include "services/title_split.h"
#include "services/parental_service.h"
#include "services/stream_host_prewarm.h"
#include "utils/app_snackbar.h"
#include "utils/bidi_text.h"
#include "utils/page_transitions.h"
#include "services/poster_art.h"
#include "utils/tv_key_release.h"
#include "widgets/movie_details_dialog.h"
#include "widgets/phone_browser/phone_cells.h"
#include "widgets/tv_search_field.h"

#include <QDebug>
#include <QQuickItem>

#include <algorithm>
#include <exception>

namespace {

const AppLocalizations& strings() { return L10nQml::instance().strings(); }

// One switcher for the whole process, shared by every page state. It is returned by reference so
// that `setSwitcher` can assign it, and `_switchTo` turns to it when the page's own sources have
// no `onSwitch`.
PhoneBrowserPageState::Switcher& switcher()
{
    static PhoneBrowserPageState::Switcher s;
    return s;
}

// A named category has no icon and gives an empty string; the three fixed kinds each have one.
QString iconOf(PhoneCatKind kind)
{
    switch (kind) {
    case PhoneCatKind::all: return QStringLiteral("grid");
    case PhoneCatKind::favourites: return QStringLiteral("heart");
    case PhoneCatKind::recent: return QStringLiteral("clock");
    case PhoneCatKind::category: break;
    }
    return {};
}

} // namespace

// ------------------------------------------------------------ sources

PhonePageSources PhonePageSources::fromApp(AppProvider* app)
{
    PhonePageSources s;
    s.play = PhonePlayDeps::fromApp();
    s.options = [](Channel c, LibraryOptionsParams p) {
        return library_tiles::showLibraryOptions(&Navigator::root(), std::move(c), std::move(p));
    };
    // The details callback can be called after the provider is gone. The `QPointer` then reads
    // null and the dialog is opened without credentials instead of through a dangling pointer.
    QPointer<AppProvider> provider(app);
    s.details = [provider](Channel c) {
        return movie_details_dialog::showMovieDetails(&Navigator::root(),
                                                      provider ? provider->creds() : std::nullopt, std::move(c));
    };
    s.unlock = [](QObject* context, QString category) {
        return ParentalGuard::instance().ensureAllowed(context, std::move(category));
    };
    s.snack = [](QString text, QString icon, int ms) { showOlvoSnack(text, std::nullopt, ms, icon); };
    return s;
}

// ------------------------------------------------------------ items

void PhonePageItems::setSource(std::function<int()> count, std::function<QVariantMap(int)> item)
{
    // The count is copied into `_rows`, and `rowCount` answers from that copy. A change in the
    // source's count therefore reaches the views together with the reset signals of `refresh()`,
    // not silently in between.
    beginResetModel();
    _count = std::move(count);
    _item = std::move(item);
    _rows = _count ? _count() : 0;
    _readRow = -1;
    endResetModel();
}

// Several calls before the event loop turns end in one refresh. The flag is cleared before
// `refresh()` runs, so a refresh that has to be put off again can queue a new one. With the model
// as context, the queued call is dropped if the model is destroyed first.
void PhonePageItems::refreshLater()
{
    if (_refreshQueued)
        return;
    _refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        _refreshQueued = false;
        refresh();
    }, Qt::QueuedConnection);
}

// Reading an item calls into the controller, which may signal a change while `data()` is still on
// the stack. A reset or `dataChanged` sent from there would make views read the model again in the
// middle of a read, so the refresh is queued instead. When this returns true the caller must stop;
// the queued full refresh covers a favourites refresh too.
bool PhonePageItems::deferredWhileReading()
{
    _readRow = -1;
    if (_reading == 0)
        return false;
    refreshLater();
    return true;
}

// With a new count the model is reset; with the same count the rows are kept and their data is
// read again. Going from 60 items to 75 resets, while a page arriving inside a list of 60 sends
// `dataChanged` for rows 0 to 59. An empty model sends nothing, since it has no first or last
// index.
void PhonePageItems::refresh()
{
    if (deferredWhileReading())
        return;
    const int n = _count ? _count() : 0;
    if (n != _rows) {
        beginResetModel();
        _rows = n;
        endResetModel();
        return;
    }
    if (_rows > 0)
        emit dataChanged(index(0), index(_rows - 1));
}

// Names the favourite role alone, so views need not read titles and pictures again. The cached row
// is still dropped by `deferredWhileReading()`, because its map holds the old mark.
void PhonePageItems::refreshFavourites()
{
    if (deferredWhileReading())
        return;
    if (_rows > 0)
        emit dataChanged(index(0), index(_rows - 1), {FavouriteRole});
}

int PhonePageItems::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _rows; }

// Keeps the last row read, since a view asks for many roles of the same row in turn and each
// `_item` call builds the whole map. Anything that changes what an item shows must clear
// `_readRow`, or the old values keep being served.
QVariant PhonePageItems::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _rows || !_item)
        return {};
    if (_readRow != index.row()) {
        // `_reading` is a depth, not a flag, so nested reads balance. The map goes into a local
        // first and is stored together with its row number after the callback, so a nested read of
        // another row cannot leave the two out of step.
        ++_reading;
        QVariantMap m = _item(index.row());
        --_reading;
        _read = std::move(m);
        _readRow = index.row();
    }
    const QVariantMap& m = _read;
    // Keys the section leaves out fall back here: a live item has no progress and reads -1.0, and
    // a visible film has no lock key and reads an empty text. An item that is not there carries
    // just `present` as false.
    switch (role) {
    case PresentRole: return m.value("present", false);
    case NameRole: return m.value("name");
    case TitleRole: return m.value("title");
    case StreamRole: return m.value("streamUrl");
    case PictureRole: return m.value("picture");
    case CategoryRole: return m.value("category");
    case TypeRole: return m.value("type");
    case FavouriteRole: return m.value("favourite", false);
    case ProgressRole: return m.value("progress", -1.0);
    case HiddenRole: return m.value("hidden", false);
    case HeadersRole: return m.value("headers", QVariantMap());
    case LockKeyRole: return m.value("lockKey", QString());
    default: return {};
    }
}

// `PhonePageRows` uses these names as the keys of its cells and looks up "present" by name, so
// renaming a role here also changes what the rows and the view read.
QHash<int, QByteArray> PhonePageItems::roleNames() const
{
    return {{PresentRole, "present"},   {NameRole, "name"},         {TitleRole, "title"},
            {StreamRole, "streamUrl"},  {PictureRole, "picture"},   {CategoryRole, "category"},
            {TypeRole, "type"},         {FavouriteRole, "favourite"}, {ProgressRole, "progress"},
            {HiddenRole, "hidden"}, {HeadersRole, "headers"}, {LockKeyRole, "lockKey"}};
}

// ------------------------------------------------------------ rows

PhonePageRows::PhonePageRows(QAbstractItemModel* items, QObject* parent) : QAbstractListModel(parent), _items(items)
{
    // The role names are read once, here, so the items model must be fully built before the rows
    // model and its roles must not change later.
    const QHash<int, QByteArray> names = _items->roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        _roles.append({it.key(), QString::fromLatin1(it.value())});
    _rows = rowsOf(_items->rowCount());
    // Any change in the number of items resets the rows: one item inserted near the top moves all
    // later items to other cells, so there is no smaller change to report.
    connect(_items, &QAbstractItemModel::modelReset, this, &PhonePageRows::reset);
    connect(_items, &QAbstractItemModel::rowsInserted, this, &PhonePageRows::reset);
    connect(_items, &QAbstractItemModel::rowsRemoved, this, &PhonePageRows::reset);
    connect(_items, &QAbstractItemModel::dataChanged, this, &PhonePageRows::itemsChanged);
}

// At least one column is kept, because `itemsChanged` divides by it: a view that asks for 0 before
// it has a width gets 1. The same value again changes nothing, which spares a reset on each layout
// pass.
void PhonePageRows::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == _columns)
        return;
    _columns = columns;
    reset();
    emit columnsChanged();
}

void PhonePageRows::reset()
{
    beginResetModel();
    _rows = rowsOf(_items->rowCount());
    _readRow = -1;
    endResetModel();
}

// Turns a range of items into the range of rows that hold them. With 3 columns, items 4 to 8 lie
// in rows 4/3 = 1 to 8/3 = 2. Both ends are capped at the last row, and the first and count roles
// are left out because they depend on positions, not on item data.
void PhonePageRows::itemsChanged(const QModelIndex& from, const QModelIndex& to)
{
    _readRow = -1;
    if (_rows <= 0 || !from.isValid() || !to.isValid())
        return;
    const int first = std::min(from.row() / _columns, _rows - 1);
    const int last = std::min(to.row() / _columns, _rows - 1);
    emit dataChanged(index(first), index(last), {CellsRole, PresentRole});
}

int PhonePageRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _rows; }

QVariant PhonePageRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _rows)
        return {};
    // The last row may be short: with 7 items in 3 columns, row 2 starts at item 6 and holds
    // min(3, 7 - 6) = 1 cell. These two figures are answered before any cell is built, so asking
    // for them reads no items.
    const int first = index.row() * _columns;
    const int count = std::min(_columns, _items->rowCount() - first);
    switch (role) {
    case FirstRole: return first;
    case CountRole: return std::max(0, count);
    default: break;
    }
    // The cells of one row are kept for the two roles that need them. A row is present when it has
    // at least one cell and all its cells are present, so a single unread item makes the whole row
    // count as missing.
    if (_readRow != index.row()) {
        QVariantList cells;
        bool present = count > 0;
        for (int i = first; i < first + count; ++i) {
            const QModelIndex at = _items->index(i, 0);
            QVariantMap cell{{QStringLiteral("index"), i}};
            for (const auto& [r, name] : _roles) {
                const QVariant v = _items->data(at, r);
                // A role the section leaves out reads as an empty text.
                cell.insert(name, v.isValid() ? v : QVariant(QString()));
            }
            present = present && cell.value(QStringLiteral("present")).toBool();
            cells.append(cell);
        }
        _cells = std::move(cells);
        _present = present;
        _readRow = index.row();
    }
    switch (role) {
    case CellsRole: return _cells;
    case PresentRole: return _present;
    default: return {};
    }
}

QHash<int, QByteArray> PhonePageRows::roleNames() const
{
    return {{FirstRole, "first"}, {CountRole, "count"}, {CellsRole, "cells"}, {PresentRole, "present"}};
}

// ------------------------------------------------------------ life

PhoneBrowserPageState::PhoneBrowserPageState(QObject* parent)
    : QObject(parent), _items(this), _itemRows(&_items, this), _searchText(new OlvoTextController(this)), _sheetText(new OlvoTextController(this))
{
}

// `dispose()` runs once at most, so destroying a page that was disposed of earlier does nothing
// more. Running it here cuts the controller's signals before the members they would reach are torn
// down.
PhoneBrowserPageState::~PhoneBrowserPageState() { dispose(); }

void PhoneBrowserPageState::setSwitcher(Switcher s) { switcher() = std::move(s); }

// To be called before `start()`, which takes the backend, the guard and the controller's
// dependencies from here and falls back to the app's own sources when none were set.
void PhoneBrowserPageState::setSources(PhonePageSources sources) { _sources = std::move(sources); }

Route* PhoneBrowserPageState::route(ContentSection section, bool focusSearch)
{
    return new Route(viewUrl(), {{QStringLiteral("section"), int(section)}, {QStringLiteral("focusSearch"), focusSearch}},
                     PageTransitions::fadeSlideRoute());
}

QUrl PhoneBrowserPageState::viewUrl() { return QUrl(QStringLiteral("qrc:/Olvo/screens/PhoneBrowserPage.qml")); }

// Ignored once the page has started: the controller is built for one section, and changing the
// field afterwards would make the page and its controller disagree.
void PhoneBrowserPageState::setSectionIndex(int s)
{
    const ContentSection next = ContentSection(s);
    if (_section == next || _started)
        return;
    _section = next;
    emit changed();
}

void PhoneBrowserPageState::setFocusSearch(bool v)
{
    if (_focusSearch == v)
        return;
    _focusSearch = v;
    emit changed();
}

void PhoneBrowserPageState::setProvider(QObject* p)
{
    if (_provider == p)
        return;
    _provider = p;
    emit changed();
}

// The guard the sources bring, else the process-wide one. `start()` hands the same choice to the
// controller, so lock marks and listings follow one guard.
ParentalGuard& PhoneBrowserPageState::guard() const
{
    return _sources && _sources->guard ? *_sources->guard : ParentalGuard::instance();
}

// Runs once, and not after `dispose()`. The order matters: the sources, then the backend, then the
// controller, then the connections, and the controller's own start last.
void PhoneBrowserPageState::start()
{
    if (_started || _disposed)
        return;
    _started = true;
    if (!_sources)
        _sources = PhonePageSources::fromApp(qobject_cast<AppProvider*>(_provider.data()));
    PhoneBrowserBackend* backend = _sources->backend;
    // The controller keeps a plain pointer to the backend, so a backend made here is owned by the
    // page and has to outlive the controller.
    if (!backend) {
        _ownBackend = std::make_unique<ServicesPhoneBrowserBackend>(
            PhoneBackendSources::fromApp(qobject_cast<AppProvider*>(_provider.data())));
        backend = _ownBackend.get();
    }
    PhoneBrowserController::Deps deps = _sources->deps;
    if (!deps.guard)
        deps.guard = _sources->guard;
    _c = std::make_unique<PhoneBrowserController>(backend, _section, deps);
    // The item source checks for a disposed controller and then counts 0, so a view that is still
    // alive after `dispose()` reads an empty list.
    _items.setSource([this]() { return _c && !_c->disposed() ? _c->count() : 0; },
                     [this](int i) { return _itemMap(i); });
    // Connected before `_c->start()`, so that changes signalled during the start already reach the
    // page.
    connect(_c.get(), &PhoneBrowserController::changed, this, &PhoneBrowserPageState::_onControllerChanged);
    connect(_c.get(), &PhoneBrowserController::listRevisionChanged, this, [this]() { _items.refresh(); });
    connect(_c.get(), &PhoneBrowserController::favouritesRevisionChanged, this,
            [this]() { _items.refreshFavourites(); });
    // Not every section has a master search. Its changes go through the same handler because its
    // hits and count are read from this page's own getters.
    if (MasterSearchController* m = _c->master())
        connect(m, &MasterSearchController::changed, this, &PhoneBrowserPageState::_onControllerChanged);
    qDebug().noquote() << "[PhoneBrowser] page" << sectionTitleKey();
    _c->start();
    _askCountsOnce();
    if (!_sources->backend)
        StreamHostPrewarm::prewarmForPlaylist();
    // The focus request comes later, through the callback. Both lambdas hold the page by
    // `QPointer`, and the second answers false once the page is gone or disposed of.
    if (_focusSearch) {
        QPointer<PhoneBrowserPageState> self(this);
        tvRunWhenActivationKeysUp(
            [self]() {
                if (self)
                    emit self->searchFocusRequested(false);
            },
            [self]() { return bool(self) && !self->_disposed; });
    }
    // Takes over the first state even if the controller's start signalled nothing. It also stores
    // the first view signature, which by itself does not scroll the page.
    _onControllerChanged();
}

// The connections are cut first, so nothing the controller signals while it is being disposed of
// comes back here. The controller object itself is kept, since getters called later still read it.
void PhoneBrowserPageState::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    if (_c) {
        disconnect(_c.get(), nullptr, this, nullptr);
        _c->dispose();
    }
}

void PhoneBrowserPageState::attachRoute(QQuickItem* view)
{
    if (Route* r = routeOfItem(view))
        setRoute(r);
}

void PhoneBrowserPageState::setRoute(Route* route)
{
    _route = route;
    if (!route)
        return;
    QPointer<PhoneBrowserPageState> self(this);
    // Back while a sheet is open or a search is typed stays on the page.
    route->setWillPop([self]() {
        if (!self)
            return true;
        // False keeps the route. `back()` undoes one thing at a time: with a sheet open over a
        // typed search, the first back closes the sheet, the second clears the search and the
        // third leaves the page.
        if (self->_sheet || (self->_c && self->_c->searchActive())) {
            self->back();
            return false;
        }
        return true;
    });
}

void PhoneBrowserPageState::navigateBack()
{
    if (_sources && _sources->pop) {
        _sources->pop();
        return;
    }
    if (_route && _route->navigator())
        _route->navigator()->popRoute(_route);
}

void PhoneBrowserPageState::back()
{
    if (_sheet) {
        closeSheet();
        return;
    }
    if (_c && _c->searchActive()) {
        emit searchBlurRequested();
        clearSearch();
        return;
    }
    navigateBack();
}

// ------------------------------------------------------------ layout

void PhoneBrowserPageState::setWindow(double width, double height, double textScale, bool rtl, double leftInset,
                                      double rightInset)
{
    // Taken before `_size` and `_layout` are overwritten, because `liveColumns` depends on the
    // layout as well as the width; read later, it would compare the new layout with itself.
    const bool cardsBefore = liveColumns(_size.width()) > 1;
    _size = QSizeF(width, height);
    _textScale = textScale > 0 ? textScale : 1.0;
    _rtl = rtl;
    const PhonePageLayout next = phonePageLayout(_size, namesLoaded(), _textScale);
    const auto side = PhoneBrowser::notchRailFor(_size, leftInset, rightInset, rtl);
    // The side of the notch rail as the view reads it: 0 for left, 1 for right, -1 for no rail.
    _railSide = side ? (*side == NotchRailSide::left ? 0 : 1) : -1;
    _layout = next;
    _askCountsOnce();
    emit layoutChanged();
    // Live cards name the channel's category, rows strip the selected one
    // from the title: the items change with the layout.
    if ((liveColumns(_size.width()) > 1) != cardsBefore)
        _items.refresh();
}

// The left panel shows counts: asked for once, as soon as the panel and
// the controller are both there (a page may be laid out before it starts).
void PhoneBrowserPageState::_askCountsOnce()
{
    // Called from `start()`, `setWindow()` and `_onControllerChanged()`, so whichever brings the
    // last missing condition sends the request. The flag is set before `ensureCounts()`, so a
    // change signalled from inside that call does not ask again.
    if (!_layout.leftPanel || _countsAsked || !_c)
        return;
    _countsAsked = true;
    _c->ensureCounts();
}

int PhoneBrowserPageState::liveColumns(double width) const { return phoneLiveColumns(width, _layout.leftPanel); }

double PhoneBrowserPageState::liveRowExtent(double width) const
{
    return phoneLiveRowExtent(liveColumns(width) > 1, _textScale);
}

QVariantMap PhoneBrowserPageState::gridMetrics(double width) const
{
    const PhoneGridMetrics m = phoneGridMetrics(width, _size.height(), _layout.leftPanel, _textScale);
    return {{"columns", m.columns},
            {"cellWidth", m.cellWidth},
            {"cellHeight", m.cellHeight},
            {"titleSize", m.titleSize},
            {"captionSize", m.captionSize}};
}

double PhoneBrowserPageState::masterRowExtent() const { return phoneMasterRowExtent(_textScale); }
double PhoneBrowserPageState::panelWidth(double width) const { return PhoneBrowser::leftNavPanelWidth(width); }
double PhoneBrowserPageState::sheetRowExtent() const { return phoneSheetRowExtent(_textScale); }

// Passes on whether the search is in use, then signals the layout when the collapse state reports
// a change, not on each scroll step.
void PhoneBrowserPageState::onScroll(double offset)
{
    const bool held = _searchFocused || (_c && _c->searchActive());
    if (_collapse.onScroll(offset, held, _layout.headerExtent))
        emit layoutChanged();
}

// Ignored unless the master search is what the page shows. The check is given `loadingMore()`,
// since scroll events keep coming while a page of hits is still being read.
void PhoneBrowserPageState::onMasterScroll(double extentBelow)
{
    if (!_c || !_c->masterActive())
        return;
    MasterSearchController* m = _c->master();
    if (m && phoneLoadMoreDue(extentBelow, m->hasMore(), m->loadingMore()))
        m->loadMore();
}

void PhoneBrowserPageState::_onControllerChanged()
{
    if (!_c)
        return;
    // The cached rows are dropped on any change, not just on a new list: a live row's title
    // depends on the selected category, for instance, which can change without a new list
    // revision.
    _items.forgetRead();
    _itemRows.forgetRead();
    // Follows a query the controller ended by itself, such as on a jump to a category. The field
    // is emptied here but not filled from the query, so this cannot overwrite what the user is
    // typing.
    if (_c->query().isEmpty() && !_searchText->text().isEmpty())
        _searchText->setText(QString());
    // Loaded names feed the layout, so it can change without any new window size. Signalling just
    // on a real difference spares the view a new layout each time a page of items arrives.
    const PhonePageLayout next = phonePageLayout(_size, _c->namesLoaded(), _textScale);
    if (!(next == _layout)) {
        _layout = next;
        _askCountsOnce();
        emit layoutChanged();
    }
    // What the page shows, once per change (the log the end-to-end runs follow).
    const QString shown = QStringLiteral("%1 %2 %3 %4")
                              .arg(view())
                              .arg(body())
                              .arg(phoneCatLabel(strings(), _c->selected()))
                              .arg(_c->masterActive() && _c->master() ? _c->master()->hitCount() : _c->count());
    if (shown != _lastShown) {
        _lastShown = shown;
        qDebug().noquote() << "[PhoneBrowser] view" << shown;
    }
    // Another category, query or search mode makes it a different view, which goes back to the top
    // with its header reset. A page of items or a favourite changes none of the three and leaves
    // the scroll position alone. The first signature is stored without scrolling.
    const size_t sig = phoneViewSignature(_c->selected(), _c->query(), _c->masterActive());
    if (!_signature || *_signature != sig) {
        const bool had = _signature.has_value();
        _signature = sig;
        if (had) {
            emit scrollToTopRequested();
            if (_collapse.reset())
                emit layoutChanged();
        }
    }
    emit changed();
}

// ------------------------------------------------------------ faces

int PhoneBrowserPageState::view() const
{
    if (!_c)
        return int(PhonePageView::blank);
    return int(phonePageView(_c->state().kind, _section, _c->namesLoaded(), _c->names().isEmpty()));
}

// Empty when no section is busy, and also when the busy one is radios, so the view must cope with
// a busy state that has no title.
QString PhoneBrowserPageState::runningTitleKey() const
{
    if (!_c || !_c->state().busySection)
        return {};
    const ContentSection s = *_c->state().busySection;
    return s == ContentSection::radios ? QString() : phoneSectionTitleKey(s);
}

// A failed state reads as "error" whatever its panel says. Without a controller or a panel the
// stage is "checking", so the loading face has something to show from the first frame.
QString PhoneBrowserPageState::stage() const
{
    if (!_c)
        return QStringLiteral("checking");
    if (_c->state().kind == PhoneLoadKind::failed)
        return QStringLiteral("error");
    return _c->state().panel ? _c->state().panel->stage : QStringLiteral("checking");
}

double PhoneBrowserPageState::received() const
{
    return _c && _c->state().panel ? double(_c->state().panel->received) : 0.0;
}

// -1 stands for an unknown total, as it does for an unknown fraction below, which keeps it apart
// from a real 0. The received amount simply starts at 0.
double PhoneBrowserPageState::total() const
{
    return _c && _c->state().panel ? double(_c->state().panel->total) : -1.0;
}

double PhoneBrowserPageState::fraction() const
{
    return _c && _c->state().panel ? _c->state().panel->fraction.value_or(-1.0) : -1.0;
}

// Radios are marked as live on the rail. `_switchTo` compares with this value, so tapping the
// marked entry does nothing.
int PhoneBrowserPageState::railCurrent() const
{
    switch (_section) {
    case ContentSection::movies: return int(PhoneRailTarget::movies);
    case ContentSection::series: return int(PhoneRailTarget::series);
    default: return int(PhoneRailTarget::live);
    }
}

QString PhoneBrowserPageState::lockCardKey() const
{
    return guard().lockTextKey(_c && _c->selected().isCategory() ? _c->selected().name : QString());
}

bool PhoneBrowserPageState::countShown() const { return _c && _c->namesLoaded() && !_c->locked(); }

// During a master search the figure comes from the search, otherwise from the listing; the
// listing's count would not match the hits on screen.
int PhoneBrowserPageState::countValue() const
{
    if (!_c)
        return 0;
    if (_c->masterActive() && _c->master())
        return _c->master()->countShown();
    return _c->count();
}

QVariantMap PhoneBrowserPageState::_catEntry(const PhoneCat& cat, bool selected) const
{
    const bool locked = cat.isCategory() && guard().isCategoryBlocked(cat.name);
    QVariantMap m{{"label", phoneCatLabel(strings(), cat)},
                  {"icon", iconOf(cat.kind)},
                  {"locked", locked},
                  {"blocked", locked},
                  {"selected", selected}};
    return m;
}

QVariantList PhoneBrowserPageState::chips() const
{
    QVariantList out;
    if (!_c)
        return out;
    for (const PhoneCat& c : _c->chips())
        out.append(_catEntry(c, c == _c->selected()));
    return out;
}

// The position in the same list `chips()` hands to the view, or -1 when the selected category has
// no chip, for example one chosen from the sheet.
int PhoneBrowserPageState::selectedChip() const
{
    return _c ? int(_c->chips().indexOf(_c->selected())) : -1;
}

QVariantList PhoneBrowserPageState::panelRows() const
{
    QVariantList out;
    if (!_c)
        return out;
    for (const PhoneCat& c : _c->panel()) {
        QVariantMap m = _catEntry(c, c == _c->selected());
        const std::optional<int> n = _c->countFor(c);
        // A count that is not known yet is an empty text, so the view can tell it from a category
        // that is known to hold 0 items.
        m.insert("count", n ? QString::number(*n) : QString());
        out.append(m);
    }
    return out;
}

int PhoneBrowserPageState::selectedPanelRow() const
{
    return _c ? int(_c->panel().indexOf(_c->selected())) : -1;
}

PhoneBodyChoice PhoneBrowserPageState::bodyChoice() const
{
    if (!_c)
        return {};
    PhoneBodyFacts f;
    f.section = _section;
    f.namesLoaded = _c->namesLoaded();
    f.masterActive = _c->masterActive();
    f.locked = _c->locked();
    f.query = _c->query();
    f.listLoading = _c->listLoading();
    f.count = _c->count();
    f.selected = _c->selected();
    return phoneBody(f);
}

// Asks the same function with the same three facts as `masterHintKey()`, so the face and its hint
// cannot contradict each other.
int PhoneBrowserPageState::masterBody() const
{
    MasterSearchController* m = _c ? _c->master() : nullptr;
    if (!m)
        return int(PhoneMasterBody::nothing);
    return int(phoneMasterBody(m->hitCount(), m->loading(), m->failed()).body);
}

QString PhoneBrowserPageState::masterHintKey() const
{
    MasterSearchController* m = _c ? _c->master() : nullptr;
    return m ? phoneMasterBody(m->hitCount(), m->loading(), m->failed()).hintKey : QString();
}

QVariantList PhoneBrowserPageState::hits() const
{
    QVariantList out;
    MasterSearchController* m = _c ? _c->master() : nullptr;
    if (!m || !_c->masterActive())
        return out;
    const AppLocalizations& l = strings();
    for (const MasterHit& h : m->hits()) {
        // The label is used both to split the title and in the caption. It is for display:
        // `goToHitCategory` goes by the raw category name, because a translated "uncategorized"
        // would match no category.
        const QString cat = h.categoryName == Channel::kUncategorized ? l.text("uncategorized") : h.categoryName;
        const PhoneTitleParts p = splitTitleForRow(TextSanitizer::clean(h.channel.name), cat);
        // Year, quality and category, each isolated: an Arabic category beside
        // a Latin quality keeps its place in the line.
        QStringList caption;
        if (p.year)
            caption << bidi::isolated(*p.year);
        // Read from the raw channel name, not from the split title, which may no longer carry the
        // quality mark.
        if (const auto q = phoneQualityLabel(h.channel.name))
            caption << bidi::isolated(*q);
        if (!cat.isEmpty())
            caption << bidi::isolated(cat);
        out.append(QVariantMap{{"title", p.name},
                               {"caption", caption.isEmpty() ? QString()
                                                             : bidi::directed(caption.join(QStringLiteral(" · ")), _rtl)},
                               {"picture", poster_art::channelThumbUrl(h.channel)},
                               {"headers", poster_art::channelThumbHeaders(h.channel).value_or(QVariantMap())},
                               {"type", h.channel.type},
                               {"name", h.channel.name}});
    }
    return out;
}

QString PhoneBrowserPageState::searchHintKey() const
{
    switch (_section) {
    case ContentSection::movies: return QStringLiteral("searchMoviesHint");
    case ContentSection::series: return QStringLiteral("searchSeriesHint");
    default: return QStringLiteral("searchChannelsHint");
    }
}

// Checks against the controller's current count, not the model's `_rows`. The two can differ until
// the next refresh, and a view asking for a row that has just gone gets an empty result instead of
// a read past the end.
std::optional<Channel> PhoneBrowserPageState::_itemAt(int index) const
{
    if (!_c || _c->disposed() || index < 0 || index >= _c->count())
        return std::nullopt;
    return _c->itemAt(index);
}

QVariantMap PhoneBrowserPageState::_itemMap(int index) const
{
    const std::optional<Channel> ch = _itemAt(index);
    if (!ch)
        return {{"present", false}};
    const AppLocalizations& l = strings();
    const bool live = _section == ContentSection::live || _section == ContentSection::radios;
    // The typed copy is used for the artwork and the type shown. The name, the stream and the
    // parental check keep using the channel as it was read.
    const Channel typed = phoneTyped(*ch, _section);
    // Logos go to the logo cache as the catalogue gives them; posters are
    // asked at the device's size, with the catalogue URL along.
    QVariantMap m{{"present", true},
                  {"name", ch->name},
                  {"streamUrl", ch->streamUrl},
                  {"picture", live ? ch->logoUrl.value_or(QString()).trimmed() : poster_art::channelArtUrl(typed)},
                  {"headers", live ? QVariantMap() : poster_art::channelArtHeaders(typed).value_or(QVariantMap())},
                  {"type", typed.type}};
    if (live) {
        // A card shows the channel's own category; a row strips the
        // selected category's tag from the title.
        const bool card = liveColumns(_size.width()) > 1;
        std::optional<QString> cat;
        if (card)
            cat = phoneCategoryOf(l, *ch);
        else if (_c->selected().isCategory())
            cat = _c->selected().name;
        m.insert("category", cat.value_or(QString()));
        m.insert("title", splitLiveTitle(TextSanitizer::clean(ch->name), cat).text);
        m.insert("favourite", _c->isFavourite(*ch));
    } else {
        // The heart asks about the same form of the film that `_toggleMovieFav` changes. If the
        // two differed, a tap could change one entry while the heart showed another.
        const Channel fav = _section == ContentSection::movies ? phoneAsMovie(*ch, _c->selected()) : *ch;
        m.insert("favourite", _c->isFavourite(fav));
        m.insert("progress", _c->progressOf(*ch).value_or(-1.0));
        const bool hidden = guard().isHidden(*ch);
        m.insert("hidden", hidden);
        // The lock text is worked out for hidden items alone; for the others the key is left out
        // and the model answers an empty text.
        if (hidden)
            m.insert("lockKey", guard().lockTextKey(parentalText(ch->groupTitle), parentalText(ch->name)));
    }
    return m;
}

// ------------------------------------------------------------ search

void PhoneBrowserPageState::setSearchFocused(bool focused)
{
    // The flag is stored even before the controller exists, since `onScroll` reads it as well.
    // Gaining the focus also opens a collapsed header.
    _searchFocused = focused;
    if (focused && _c) {
        _c->onSearchFocus();
        if (_collapse.expand())
            emit layoutChanged();
    }
}

void PhoneBrowserPageState::setQuery(const QString& text)
{
    if (_c)
        _c->setQuery(text);
}

void PhoneBrowserPageState::submitSearch()
{
    // Movies and series send the typed query to the master search at once. The blur request is
    // sent for every section, because live and radio lists are filtered from `setQuery` and have
    // nothing to submit.
    if (_c && _c->master() && (_section == ContentSection::movies || _section == ContentSection::series))
        _c->master()->submitNow();
    emit searchBlurRequested();
}

void PhoneBrowserPageState::clearSearch()
{
    _searchText->setText(QString());
    if (_c)
        _c->clearQuery();
}

void PhoneBrowserPageState::revealSearch()
{
    // The page is scrolled up and the header restored before the focus is asked for, so the field
    // is back in place when it receives it.
    emit scrollToTopRequested();
    if (_collapse.reset())
        emit layoutChanged();
    emit searchFocusRequested(true);
}

// ------------------------------------------------------------ categories

void PhoneBrowserPageState::selectChip(int index)
{
    if (!_c)
        return;
    const QList<PhoneCat> chips = _c->chips();
    if (index >= 0 && index < chips.size())
        _c->select(chips.at(index));
}

void PhoneBrowserPageState::selectPanelRow(int index)
{
    if (_c && index >= 0 && index < _c->panel().size())
        _c->select(_c->panel().at(index));
}

void PhoneBrowserPageState::openAllCategories()
{
    // A second call while the sheet is open changes nothing, which keeps the filter typed so far.
    if (!_c || _sheet)
        return;
    QList<PhoneCat> pinned;
    for (const PhoneCat& c : _c->chips())
        if (!c.isCategory())
            pinned.append(c);
    // The sheet works on a copy of the names taken now. Names that reload while it is open do not
    // move its rows, so an index the view sends still means the row the user saw.
    _sheet.emplace(Sheet{pinned, _c->names(), PhoneSheetFilter(_c->names())});
    _sheetText->setText(QString());
    qDebug().noquote() << "[PhoneBrowser] sheet open" << _sheet->names.size();
    emit sheetChanged();
}

void PhoneBrowserPageState::setSheetFilter(const QString& text)
{
    if (!_sheet)
        return;
    _sheet->filter.setText(text);
    qDebug().noquote() << "[PhoneBrowser] sheet rows" << _sheet->filter.rowCount(int(_sheet->pinned.size()));
    emit sheetChanged();
}

QVariantList PhoneBrowserPageState::sheetRows() const
{
    QVariantList out;
    if (!_sheet || !_c)
        return out;
    const int n = _sheet->filter.rowCount(int(_sheet->pinned.size()));
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const PhoneCat c = _sheet->filter.rowAt(i, _sheet->pinned);
        out.append(_catEntry(c, c == _c->selected()));
    }
    return out;
}

void PhoneBrowserPageState::chooseSheetRow(int index)
{
    if (!_sheet || !_c)
        return;
    // Uses the same `rowCount` and `rowAt` pair as `sheetRows()`, so the index refers to the
    // filtered rows, with the pinned entries taken into account.
    const int n = _sheet->filter.rowCount(int(_sheet->pinned.size()));
    if (index < 0 || index >= n)
        return;
    // Copied out first, because `_sheet.reset()` destroys the filter and the pinned list it comes
    // from. The sheet closes before the selection, so changes caused by `select()` find it already
    // shut.
    const PhoneCat c = _sheet->filter.rowAt(index, _sheet->pinned);
    _sheet.reset();
    emit sheetChanged();
    _c->select(c);
}

void PhoneBrowserPageState::closeSheet()
{
    if (!_sheet)
        return;
    _sheet.reset();
    emit sheetChanged();
}

// ------------------------------------------------------------ items

void PhoneBrowserPageState::openItem(int index)
{
    const std::optional<Channel> ch = _itemAt(index);
    if (!ch)
        return;
    QList<Channel> zap;
    int zapIndex = 0;
    // Live and radio items bring the list they stand in, when it is held in memory, with the index
    // as the starting place in it. Films, series and lists read page by page go without one and
    // pass an empty list with index 0.
    if (const QList<Channel>* mem = _c->memoryList(); mem && _section != ContentSection::movies &&
                                                      _section != ContentSection::series) {
        zap = *mem;
        zapIndex = index;
    }
    QCoro::connect(_open(QPointer<PhoneBrowserPageState>(this), *ch, zap, zapIndex), this, []() {});
}

void PhoneBrowserPageState::openHit(int index)
{
    MasterSearchController* m = _c ? _c->master() : nullptr;
    if (!m || index < 0 || index >= m->hitCount())
        return;
    QCoro::connect(_open(QPointer<PhoneBrowserPageState>(this), m->hits().at(index).channel, {}, 0), this, []() {});
}

void PhoneBrowserPageState::goToHitCategory(int index)
{
    MasterSearchController* m = _c ? _c->master() : nullptr;
    if (!m || index < 0 || index >= m->hitCount())
        return;
    // Copied before the jump: going to a category ends the search, and the hits this name belongs
    // to may go with it.
    const QString cat = m->hits().at(index).categoryName;
    emit searchBlurRequested();
    _searchText->setText(QString());
    _c->goToCategory(cat);
}

QCoro::Task<void> PhoneBrowserPageState::_open(QPointer<PhoneBrowserPageState> self, Channel channel,
                                               QList<Channel> zap, int zapIndex)
{
    // Tests and sets `_opening` without suspending in between, so a double tap starts one player.
    // The flag stays set until the awaited player comes back.
    if (!self || self->_opening || !self->_c)
        co_return;
    self->_opening = true;
    emit self->changed();
    qDebug().noquote() << "[PhoneBrowser] open" << channel.name;
    const Channel typed = phoneTyped(channel, self->_section);
    const bool series = self->_section == ContentSection::series;
    // A copy in the coroutine's own frame, so the player's dependencies stay valid even if the
    // page is destroyed while it plays.
    PhonePlayDeps deps = self->_sources->play;
    QObject* context = self.data();
    // A failing open is written to the log here: this is the end of the
    // view's action.
    try {
        if (series)
            co_await PhonePlay::openSeries(context, typed, deps);
        else
            co_await PhonePlay::play(context, typed, zap, zapIndex, deps);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[PhoneBrowser] open failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[PhoneBrowser] open failed";
    }
    // The page may have been destroyed during the wait. If it is still there, this point is
    // reached after a failure as well, so the flag is released and items can be opened again.
    if (!self)
        co_return;
    qDebug().noquote() << "[PhoneBrowser] back from the player";
    self->_opening = false;
    emit self->changed();
    emit self->revealSelectedRequested();
}

void PhoneBrowserPageState::itemOptions(int index)
{
    // Series have no options menu, so the request ends here for them.
    const std::optional<Channel> ch = _itemAt(index);
    if (ch && _section != ContentSection::series)
        QCoro::connect(_options(QPointer<PhoneBrowserPageState>(this), *ch), this, []() {});
}

QCoro::Task<void> PhoneBrowserPageState::_options(QPointer<PhoneBrowserPageState> self, Channel channel)
{
    if (!self || !self->_c || !self->_sources->options)
        co_return;
    const bool movies = self->_section == ContentSection::movies;
    // The menu, the details and the favourite question use the film form, while play gets the
    // channel as read, because `_open` types it itself.
    const Channel target = movies ? phoneAsMovie(channel, self->_c->selected()) : channel;
    // The menu may ask for the favourite state after the page and its controller have gone; the
    // callback then answers false.
    QPointer<PhoneBrowserController> c = self->_c.get();
    // The entry follows the favourites while the menu is open (a sync, another screen).
    const LibraryOptionsParams p = library_tiles::favouriteOptions(
        [c, target]() { return c && c->isFavourite(target); }, c.data(), SIGNAL(favouritesRevisionChanged()), movies);
    std::optional<LibraryOption> answer;
    qDebug().noquote() << "[PhoneBrowser] options" << channel.name;
    try {
        answer = co_await self->_sources->options(target, p);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[PhoneBrowser] options failed:" << e.what();
        co_return;
    }
    // No answer means the menu was closed without a choice.
    if (!self || !answer)
        co_return;
    switch (*answer) {
    case LibraryOption::play:
        co_await _open(self, channel, {}, 0);
        break;
    case LibraryOption::details: {
        bool play = false;
        qDebug().noquote() << "[PhoneBrowser] details" << channel.name;
        if (self->_sources->details) {
            try {
                play = co_await self->_sources->details(target);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[PhoneBrowser] details failed:" << e.what();
            }
        }
        // The page is checked again because the details dialog was awaited too. If that dialog
        // failed, `play` is still false and nothing opens.
        if (self && play)
            co_await _open(self, channel, {}, 0);
        break;
    }
    // Toggles the mark, so it also adds one when the item is not a favourite. Films take the path
    // that shows a message afterwards.
    case LibraryOption::remove:
        if (movies)
            co_await _toggleMovieFav(self, channel);
        else if (self->_c)
            co_await self->_c->toggleFavourite(channel);
        break;
    }
}

void PhoneBrowserPageState::toggleHeart(int index)
{
    const std::optional<Channel> ch = _itemAt(index);
    if (!ch)
        return;
    // Series have no heart action here. `_c` needs no check of its own, since `_itemAt` returns an
    // item just when the controller exists.
    if (_section == ContentSection::movies)
        QCoro::connect(_toggleMovieFav(QPointer<PhoneBrowserPageState>(this), *ch), this, []() {});
    else if (_section != ContentSection::series)
        QCoro::connect(_c->toggleFavourite(*ch), this, []() {});
}

QCoro::Task<void> PhoneBrowserPageState::_toggleMovieFav(QPointer<PhoneBrowserPageState> self, Channel channel)
{
    if (!self || !self->_c)
        co_return;
    const Channel target = phoneAsMovie(channel, self->_c->selected());
    // Read before the toggle, because afterwards the state has changed. A film that was a
    // favourite gets the removed message with the hollow heart, and one that was not gets the
    // added message with the filled heart.
    const bool wasFav = self->_c->isFavourite(target);
    co_await self->_c->toggleFavourite(target);
    if (!self || !self->_sources->snack)
        co_return;
    const AppLocalizations& l = strings();
    self->_sources->snack(wasFav ? l.text("libraryRemoved") : l.text("favAddedSnack"),
                          wasFav ? QStringLiteral("\u2661") : QStringLiteral("\u2665"), 2000);
}

void PhoneBrowserPageState::unlockCategory()
{
    // Only a locked, named category can be unlocked; the fixed entries have no name to ask the
    // guard about.
    if (_c && _c->locked() && _c->selected().isCategory())
        QCoro::connect(_unlock(QPointer<PhoneBrowserPageState>(this), _c->selected().name), this, []() {});
}

QCoro::Task<void> PhoneBrowserPageState::_unlock(QPointer<PhoneBrowserPageState> self, QString category)
{
    if (!self || !self->_sources->unlock)
        co_return;
    // The guard's change reopens the listing when the PIN is accepted.
    qDebug().noquote() << "[PhoneBrowser] unlock" << category;
    const bool allowed = co_await self->_sources->unlock(self.data(), category);
    qDebug().noquote() << "[PhoneBrowser] unlock answered" << allowed;
}

void PhoneBrowserPageState::retry()
{
    if (_c)
        _c->retry();
}

void PhoneBrowserPageState::railSwitch(int target)
{
    // The range is checked before the cast to the enum, with `library` as the highest value
    // accepted.
    if (target < 0 || target > int(PhoneRailTarget::library))
        return;
    QCoro::connect(_switchTo(QPointer<PhoneBrowserPageState>(this), PhoneRailTarget(target)), this, []() {});
}

QCoro::Task<void> PhoneBrowserPageState::_switchTo(QPointer<PhoneBrowserPageState> self, PhoneRailTarget target)
{
    // Nothing happens for the section already shown or while an earlier switch is still running.
    if (!self || self->_switching || int(target) == self->railCurrent())
        co_return;
    // `run` holds its own copy of the function and stays in the coroutine frame until the switch
    // is over. What it captured therefore outlives the awaited task, even if the page and its
    // sources are gone by then.
    std::function<QCoro::Task<void>()> run;
    if (self->_sources->onSwitch)
        run = [fn = self->_sources->onSwitch, target]() { return fn(target); };
    else if (switcher())
        run = [fn = switcher(), route = self->_route.data(), target]() { return fn(route, target); };
    if (!run)
        co_return;
    // Set after the check for something to run, so a page without any switcher does not stay
    // marked as switching.
    self->_switching = true;
    emit self->changed();
    try {
        co_await run();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[PhoneBrowser] switch failed:" << e.what();
    }
    // The switch may have replaced and destroyed this page, so its flag is touched just when it is
    // still there. After a failure the page remains and its rail works again.
    if (!self)
        co_return;
    self->_switching = false;
    emit self->changed();
}
