/*
 * Turns stored watch history into the tile lists QML draws, and turns keys and taps into playing,
 * options or removal. A storage or parental signal calls reload(), whose runLoad() coroutine fills
 * the film, series and live lists plus the progress map together and then emits changed(). Focus
 * is held as a tile key rather than an index, so it survives a load that reorders the rows.
 * Loading and the options flow can outlast the page, so after waiting they look again at a
 * QPointer and _closed, and a load also at _loadSeq. A removal edits the lists first and writes to
 * storage last.
 */
#include "screens/continue_watching_screen.h"

#include "l10n/l10n_qml.h"
#include "models/text_sanitizer.h"
#include "screens/player_route.h"
#include "services/cw/continue_player.h"
#include "services/device_performance.h"
#include "services/display_title.h"
#include "services/parental_service.h"
#include "services/storage_service.h"
#include "utils/app_snackbar.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "utils/page_transitions.h"
#include "services/poster_art.h"
#include "utils/resume_policy.h"
#include "widgets/home_v2/home_v2_config.h"

#include <QCoroTimer>
#include <QDebug>
#include <QVariantMap>

#include <cmath>
#include <exception>

namespace {

// A text glyph, so it takes the colour it is drawn in (a clock emoji keeps
// its own).
const QString kHistoryIcon = QStringLiteral("\u21BA");
const QString kHistoryOffIcon = QStringLiteral("\U0001F6AB");

bool anyOkKeyDown()
{
    static const int keys[] = {Qt::Key_Select,         Qt::Key_Enter,           Qt::Key_Return, Qt::Key_Space,
                               TvKeys::GameButtonA,    TvKeys::GameButtonSelect, TvKeys::Accept};
    for (int k : keys)
        if (KeyboardState::instance().logicalKeyDown(k))
            return true;
    return false;
}

// Live and radio names come back cleaned but unparsed, with tag left as the caller set it. For
// other types tag is written when it is non-null and the parser found one, so the caller must
// start with an empty string.
QString displayTitleOf(const Channel& c, const AppLocalizations& l10n, QString* tag)
{
    const QString clean = TextSanitizer::clean(c.name);
    if (c.isLiveOrRadio())
        return clean;
    const DisplayParts parts = DisplayTitle::of(clean, c.typeLower(), std::nullopt,
                                                [&l10n](int s, int e) { return l10n.homeSeasonEpisode(s, e); });
    if (tag && parts.tag)
        *tag = *parts.tag;
    return parts.readingLine(l10n.isRightToLeft());
}

} // namespace

ContinueWatchingScreen::ContinueWatchingScreen(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps))
{
    // Read before the gesture is built: an OK key still down from opening the page is made known
    // to it, so its release is not taken for a press on the first tile.
    _okHeldAtOpen = okDownNow();
    _gesture = LibraryOkGesture(_okHeldAtOpen);
    // Connected before the first reload(), so a change that comes during that load starts a newer
    // one instead of being missed.
    connect(&storage(), &StorageService::revisionChanged, this, &ContinueWatchingScreen::reload);
    connect(&guard(), &ParentalGuard::revisionChanged, this, &ContinueWatchingScreen::reload);
    reload();
}

ContinueWatchingScreen::~ContinueWatchingScreen() { _closed = true; }

Route* ContinueWatchingScreen::route() { return route(Deps{}); }

// The route becomes the controller's parent, so the two are destroyed together and the caller has
// just the route to push or delete.
Route* ContinueWatchingScreen::route(Deps deps)
{
    auto* screen = new ContinueWatchingScreen(std::move(deps));
    auto* route = new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/ContinueWatchingScreen.qml")),
                            {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                            PageTransitions::fadeSlideRoute());
    screen->setParent(route);
    screen->attachRoute(route);
    qDebug().noquote() << "[ContinueWatching] open";
    return route;
}

void ContinueWatchingScreen::attachRoute(Route* route)
{
    _route = route;
    // The controller can live on after completion, as it goes with the route object. From here on
    // _closed makes keys, loads, play and options do nothing.
    if (route)
        connect(route, &Route::completed, this, [this](const QVariant&) { _closed = true; });
}

StorageService& ContinueWatchingScreen::storage() const
{
    return _deps.storage ? *_deps.storage : StorageService::instance();
}

ParentalGuard& ContinueWatchingScreen::guard() const { return _deps.guard ? *_deps.guard : ParentalGuard::instance(); }

// An injected navigator wins, then the one the page's route is on, then the root. A route that has
// no navigator yet falls through to the root.
Navigator* ContinueWatchingScreen::navigator() const
{
    if (_deps.navigator)
        return _deps.navigator;
    if (_route && _route->navigator())
        return _route->navigator();
    return &Navigator::root();
}

// Monotonic time, so setting the wall clock cannot stretch or cut the window activate() compares
// against.
qint64 ContinueWatchingScreen::nowMs() const
{
    return _deps.clock ? _deps.clock->monotonicMs() : Clock::instance().monotonicMs();
}

bool ContinueWatchingScreen::okDownNow() const { return _deps.okDown ? _deps.okDown() : anyOkKeyDown(); }

// ---------------------------------------------------------------- rows

QString ContinueWatchingScreen::tileKey(const Channel& item) { return item.type + u'|' + item.id; }

// Just the two font terms grow with textScale; the 16:9 picture and the gaps do not. Width 144 at
// scale 1 gives 81 + 8 + 30 + 2 + 16.5 + 6 = 143.5; at scale 2 the font terms become 60 and 33 and
// the sum is 190.
double ContinueWatchingScreen::phoneCwRailHeight(double textScale, double tileWidth)
{
    const auto scaled = [textScale](double size) { return size * textScale; };
    return tileWidth * 9.0 / 16.0 + 8 + 2 * 1.2 * scaled(12.5) + 2 + 1.5 * scaled(11) + 6;
}

QString ContinueWatchingScreen::historyIcon() { return kHistoryIcon; }

QString ContinueWatchingScreen::caption(const QString& label, std::optional<double> progress)
{
    // Unset and zero progress both give the bare label. Otherwise the fraction is rounded to a
    // whole percentage: 0.424 reads 42% and 0.996 reads 100%.
    if (!progress || *progress <= 0)
        return label;
    return label + QStringLiteral(" \u00b7 ") + QString::number(qint64(std::round(*progress * 100))) + u'%';
}

// Order of preference: the right neighbour, the left neighbour, then the first tile of the nearest
// rows, below before above. With rows [A B C], [D], [E], removing B gives C, A, D, E, and removing
// D gives E, A. A key found in no row gives an empty list.
QStringList ContinueWatchingScreen::focusFallback(const QList<QList<Channel>>& rows, const QString& key)
{
    QList<QList<Channel>> shown;
    for (const auto& r : rows)
        if (!r.isEmpty())
            shown.append(r);
    int row = -1;
    int at = -1;
    for (int r = 0; r < shown.size() && row < 0; ++r)
        for (int i = 0; i < shown[r].size(); ++i)
            if (tileKey(shown[r][i]) == key) {
                row = r;
                at = i;
                break;
            }
    if (row < 0)
        return {};
    QStringList out;
    if (at + 1 < shown[row].size())
        out << tileKey(shown[row][at + 1]);
    if (at > 0)
        out << tileKey(shown[row][at - 1]);
    for (int d = 1; d < shown.size(); ++d) {
        if (row + d < shown.size())
            out << tileKey(shown[row + d].first());
        if (row - d >= 0)
            out << tileKey(shown[row - d].first());
    }
    return out;
}

// Empty lists are left out, so a Row here has at least one item and callers may take items.first()
// without asking. The row numbers moveFocus() works with are positions in this list, so it matches
// what rowsModel() draws.
QList<ContinueWatchingScreen::Row> ContinueWatchingScreen::shownRows() const
{
    const AppLocalizations& l10n = L10nQml::instance().strings();
    QList<Row> rows;
    if (!_movies.isEmpty())
        rows.append({l10n.movies(), _movies});
    if (!_series.isEmpty())
        rows.append({l10n.series(), _series});
    if (!_live.isEmpty())
        rows.append({l10n.live(), _live});
    return rows;
}

QVariantList ContinueWatchingScreen::rowsModel() const
{
    const AppLocalizations& l10n = L10nQml::instance().strings();
    const bool phoneLayout = phone();
    QVariantList out;
    for (const Row& row : shownRows()) {
        QVariantList tiles;
        for (const Channel& c : row.items) {
            // Progress is looked up by the bare id, while tiles are keyed by type and id. An item
            // without an entry keeps p unset: its caption has no percentage and its bar value is
            // 0.
            const auto it = _progress.constFind(c.id);
            const std::optional<double> p = it == _progress.constEnd() ? std::nullopt : std::optional<double>(*it);
            QString tag;
            QVariantMap t;
            t.insert(QStringLiteral("key"), tileKey(c));
            // The separate tag is asked for in the phone layout alone; elsewhere a null pointer is
            // passed and the tag stays empty.
            t.insert(QStringLiteral("title"), displayTitleOf(c, l10n, phoneLayout ? &tag : nullptr));
            t.insert(QStringLiteral("caption"), caption(row.label, p));
            t.insert(QStringLiteral("tag"), c.isLiveOrRadio() ? QString() : tag);
            t.insert(QStringLiteral("progress"), p.value_or(0));
            t.insert(QStringLiteral("live"), c.isLiveOrRadio());
            t.insert(QStringLiteral("type"), c.typeLower());
            // A logo that is missing or only spaces gives an empty string, and channelArtUrl() is
            // not called for it.
            t.insert(QStringLiteral("logo"), c.logoUrl.value_or(QString()).trimmed().isEmpty() ? QString()
                                                                                                : poster_art::channelArtUrl(c));
            t.insert(QStringLiteral("headers"), poster_art::channelArtHeaders(c).value_or(QVariantMap()));
            tiles.append(t);
        }
        out.append(QVariantMap{{QStringLiteral("title"), row.label}, {QStringLiteral("tiles"), tiles}});
    }
    return out;
}

// A TV never gets the phone layout, however small its view is.
bool ContinueWatchingScreen::phone() const
{
    const bool tv = _deps.isTv ? _deps.isTv() : DevicePerformance::instance().isTv();
    return !tv && HomeV2::layoutFor(_size) == HomeV2Layout::phone;
}

double ContinueWatchingScreen::tileWidth() const
{
    if (!phone())
        return 196;
    return _size.width() >= 600 ? 164 : 144;
}

// The phone height follows tileWidth(), so a change there moves this too: a view 600 wide or more
// uses tiles of 164, which at text scale 1 gives 154.75.
double ContinueWatchingScreen::rowHeight() const
{
    return phone() ? phoneCwRailHeight(_deps.textScale, tileWidth()) : 168;
}

void ContinueWatchingScreen::setViewSize(double width, double height)
{
    const QSizeF s(width, height);
    // The layout properties share the changed() signal with the rows, so an unchanged size is
    // dropped here to spare QML a rebuild of the whole model.
    if (s == _size)
        return;
    _size = s;
    emit changed();
}

// Returns a copy, so the caller can go on using the item after the lists are edited or replaced,
// as remove() and runOptions() do.
std::optional<Channel> ContinueWatchingScreen::itemOf(const QString& key) const
{
    for (const QList<Channel>* list : {&_movies, &_series, &_live})
        for (const Channel& c : *list)
            if (tileKey(c) == key)
                return c;
    return std::nullopt;
}

// ---------------------------------------------------------------- loading

void ContinueWatchingScreen::reload()
{
    if (_closed)
        return;
    // A newer call overtakes those still waiting. Three calls in one turn of the event loop start
    // loads 1, 2 and 3; when they resume, _loadSeq is 3 and the first two stop before reading
    // storage.
    const int seq = ++_loadSeq;
    QCoro::connect(runLoad(QPointer<ContinueWatchingScreen>(this), seq), this, [] {});
}

// Static and given a QPointer because the page can be destroyed during the wait; self must be
// tested after a suspension before anything is read through it.
QCoro::Task<void> ContinueWatchingScreen::runLoad(QPointer<ContinueWatchingScreen> self, int seq)
{
    // The first frame (or the frame of the change) goes first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self || self->_closed || seq != self->_loadSeq)
        co_return;
    StorageService& store = self->storage();
    const ParentalGuard& g = self->guard();
    QList<Channel> movies, series;
    QHash<QString, double> progress;
    for (const Channel& c : store.getContinueWatching()) {
        if (g.isHidden(c))
            continue;
        // While the guard is restricting, legacy episodes and unverified entries are left out as
        // well, even though isHidden() let them through.
        if (g.restricting() && (g.isLegacyEpisode(c) || g.isUnverifiedEntry(c)))
            continue;
        if (self->_removed.contains(tileKey(c)))
            continue;
        const std::optional<qint64> pos = store.getVodPosition(c.id);
        const std::optional<qint64> dur = store.getVodDuration(c.id);
        // A finished title is deleted from storage as well as skipped. The task is tied to the
        // store rather than the page, as the deletion has to go on if the page closes. With
        // position or duration missing, the entry counts as unfinished and is kept.
        if (pos && dur && ResumePolicy::isFinished(*pos, *dur)) {
            QCoro::connect(store.removeContinueWatching(c.id), &store, [] {});
            continue;
        }
        // The lower bound on the duration keeps the division from meeting zero. Position 30 of 120
        // gives 0.25, and a position past the end is clamped to 1.
        if (pos && dur && *dur >= 1)
            progress.insert(c.id, std::clamp(double(*pos) / double(*dur), 0.0, 1.0));
        // Entries of a type other than these two get no tile from this list; live channels come
        // from their own list below.
        const QString t = c.typeLower();
        if (t == QLatin1String("movie"))
            movies.append(c);
        else if (t == QLatin1String("series"))
            series.append(c);
    }
    QList<Channel> live;
    for (const Channel& c : g.filterVisible(store.getRecentlyWatchedLive()))
        if (!self->_removed.contains(tileKey(c)))
            live.append(c);
    // Checked again because the work above calls into the store: if a removal there signals a
    // revision at once, reload() has already raised _loadSeq and the newer load should be the one
    // to commit.
    if (!self || self->_closed || seq != self->_loadSeq)
        co_return;
    self->_movies = movies;
    self->_series = series;
    self->_live = live;
    self->_progress = progress;
    self->_loading = false;
    ++self->_loadsCommitted;
    qDebug().noquote() << "[ContinueWatching] rows" << movies.size() + series.size() + live.size();
    // Focus moves when there is none yet or its tile has gone. Focus on the back button is left
    // alone, so rows that turn up later do not pull the user away from it.
    if (self->_focus.isEmpty() || (self->_focus != kBackKey && !self->itemOf(self->_focus)))
        self->focusFirst();
    emit self->changed();
}

void ContinueWatchingScreen::firstFrame()
{
    if (_closed)
        return;
    if (_deps.syncIfStale)
        _deps.syncIfStale();
}

// ---------------------------------------------------------------- focus and keys

void ContinueWatchingScreen::setFocusKey(const QString& key)
{
    // The key is not checked against the rows. One that matches no tile is repaired by the next
    // arrow key or load, both of which fall back to focusFirst().
    if (key == _focus)
        return;
    _focus = key;
    emit focusChanged();
}

void ContinueWatchingScreen::focusFirst()
{
    const QList<Row> rows = shownRows();
    setFocusKey(rows.isEmpty() ? kBackKey : tileKey(rows.first().items.first()));
}

// Columns count in reading order, and handleKey() does the mirroring for right-to-left. Movement
// stops at the ends of a row and below the last row without wrapping, and going up from the first
// row reaches the back button.
void ContinueWatchingScreen::moveFocus(int dRow, int dCol)
{
    const QList<Row> rows = shownRows();
    if (rows.isEmpty()) {
        setFocusKey(kBackKey);
        return;
    }
    // From the back button just a downward move enters the rows; the others leave focus where it
    // is.
    if (_focus == kBackKey) {
        if (dRow > 0)
            setFocusKey(tileKey(rows.first().items.first()));
        return;
    }
    int r = -1, c = -1;
    for (int i = 0; i < rows.size() && r < 0; ++i)
        for (int j = 0; j < rows[i].items.size(); ++j)
            if (tileKey(rows[i].items[j]) == _focus) {
                r = i;
                c = j;
                break;
            }
    if (r < 0) {
        focusFirst();
        return;
    }
    if (dCol != 0) {
        const int to = c + dCol;
        if (to >= 0 && to < rows[r].items.size())
            setFocusKey(tileKey(rows[r].items[to]));
        return;
    }
    const int to = r + dRow;
    if (to < 0) {
        setFocusKey(kBackKey);
        return;
    }
    if (to >= rows.size())
        return;
    // The column is cut to the length of the new row: from index 4 into a row of three tiles,
    // focus lands on index 2. The old column is not remembered, so going back starts from 2.
    setFocusKey(tileKey(rows[to].items[std::min<int>(c, int(rows[to].items.size()) - 1)]));
}

bool ContinueWatchingScreen::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    TvKeyEvent e;
    // When fromQuick() yields no event, the key is reported as handled and goes no further.
    if (!TvKeyEvent::fromQuick(true, key, nativeScanCode, autoRepeat, e))
        return true;
    return handleKey(e);
}

bool ContinueWatchingScreen::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    TvKeyEvent e;
    if (!TvKeyEvent::fromQuick(false, key, nativeScanCode, autoRepeat, e))
        return true;
    return handleKey(e);
}

// The return value tells the caller whether the key was consumed; false lets it travel on, which
// is how the back key reaches the route.
bool ContinueWatchingScreen::handleKey(const TvKeyEvent& e)
{
    if (_closed)
        return false;
    if (tvIsBackKey(e.logicalKey))
        return false; // the route's back handler
    const bool onBack = _focus == kBackKey;
    if (tvIsOkPress(e)) {
        // The back button acts on the press. Repeats and the release are consumed without touching
        // the gesture.
        if (onBack) {
            if (e.isDown())
                back();
            return true;
        }
        // The gesture is fed even when no tile has the focus key, so its presses and releases stay
        // paired; the action is then dropped for want of an item.
        const std::optional<Channel> item = itemOf(_focus);
        LibraryOkAction a = LibraryOkAction::none;
        if (e.isDown())
            a = _gesture.down();
        else if (e.isRepeat())
            a = _gesture.repeat();
        else {
            // The release that the sheet's OK left behind is the one
            // activation it may swallow.
            if (_gesture.suppressed)
                _ignoreActivateUntil.reset();
            a = _gesture.up();
        }
        if (item && a == LibraryOkAction::activate)
            activate(*item);
        else if (item && a == LibraryOkAction::openMenu)
            optionsFor(_focus);
        return true;
    }
    // Past this point e is a press or a repeat, so holding an arrow keeps moving the focus.
    if (e.isUp())
        return false;
    // The menu opens on the first press; repeats are consumed so that they do not reach the arrow
    // handling or the caller.
    if (tvRemoteContextMenu(e.logicalKey) || e.logicalKey == Qt::Key_Delete) {
        if (e.isDown() && !onBack)
            optionsFor(_focus);
        return true;
    }
    // Left and right are screen directions. In a right-to-left layout the next tile is to the
    // left, so Left becomes +1.
    const bool rtl = L10nQml::instance().rightToLeft();
    switch (e.logicalKey) {
    case Qt::Key_Left: moveFocus(0, rtl ? 1 : -1); return true;
    case Qt::Key_Right: moveFocus(0, rtl ? -1 : 1); return true;
    case Qt::Key_Up: moveFocus(-1, 0); return true;
    case Qt::Key_Down: moveFocus(1, 0); return true;
    default: return false;
    }
}

void ContinueWatchingScreen::back()
{
    if (_closed || !_route)
        return;
    _route->close();
}

// ---------------------------------------------------------------- play, options, removal

void ContinueWatchingScreen::tapTile(const QString& key)
{
    // A tap goes straight to play(), past the ignore window in activate(), which concerns OK keys.
    setFocusKey(key);
    if (const auto item = itemOf(key))
        play(*item);
}

// The window is used up by the first activation, whether or not it has run out. Set at 10000 ms it
// ends at 12000: an OK at 11500 is swallowed and the next one plays at once, while a first OK at
// 12000 plays.
void ContinueWatchingScreen::activate(const Channel& item)
{
    if (_ignoreActivateUntil) {
        const qint64 until = *_ignoreActivateUntil;
        _ignoreActivateUntil.reset();
        if (nowMs() < until)
            return;
    }
    play(item);
}

void ContinueWatchingScreen::play(const Channel& item)
{
    if (_closed)
        return;
    qDebug().noquote() << "[ContinueWatching] play" << tileKey(item);
    if (_deps.play) {
        QCoro::connect(_deps.play(this, item), this, [] {});
        return;
    }
    Navigator* nav = navigator();
    QCoro::connect(ContinuePlayer::open(this, item, PlayerRoute::standardOpener(nav)), this, [] {});
}

void ContinueWatchingScreen::optionsFor(const QString& key)
{
    // One options sheet at a time. The flag stays up until the chosen action has finished, so a
    // second request during a removal's storage write is refused too.
    if (_optionsOpen || _closed)
        return;
    const auto item = itemOf(key);
    if (!item)
        return;
    setFocusKey(key);
    QCoro::connect(runOptions(QPointer<ContinueWatchingScreen>(this), *item), this, [] {});
}

// The item is taken by value because the lists may be reloaded while the sheet is open. The first
// lines use self unchecked, as the task starts running inside optionsFor() before it first
// suspends.
QCoro::Task<void> ContinueWatchingScreen::runOptions(QPointer<ContinueWatchingScreen> self, Channel item)
{
    self->_optionsOpen = true;
    std::optional<LibraryOption> choice;
    try {
        if (self->_deps.options) {
            auto asking = self->_deps.options(item);
            choice = co_await asking;
        } else {
            LibraryOptionsParams params;
            params.removeLabel = L10nQml::instance().strings().removeFromContinueWatching();
            params.headerIcon = kHistoryIcon;
            params.headerTone = OlvoTone::info;
            auto asking = library_tiles::showLibraryOptions(self->navigator(), item, params);
            qDebug().noquote() << "[ContinueWatching] options" << tileKey(item);
            choice = co_await asking;
        }
    } catch (...) {
        // Without this reset a failed sheet would leave the flag set, and optionsFor() would
        // refuse for the rest of the page's life.
        if (self)
            self->_optionsOpen = false;
        throw;
    }
    if (!self || self->_closed) {
        if (self)
            self->_optionsOpen = false;
        co_return;
    }
    // The OK that chose in the sheet must not play the tile it lands on.
    if (self->okDownNow()) {
        self->_ignoreActivateUntil = self->nowMs() + kIgnoreActivateMs;
        self->_gesture.suppressed = true;
    } else {
        self->_ignoreActivateUntil.reset();
    }
    // Closing the sheet without a choice leaves choice empty and matches neither branch.
    if (choice == LibraryOption::play) {
        self->play(item);
    } else if (choice == LibraryOption::remove) {
        auto removing = self->remove(tileKey(item));
        co_await removing;
    }
    // The page may have gone while the removal was being written, so self is tested once more.
    if (self)
        self->_optionsOpen = false;
}

// Members are used just before the storage write. After that co_await nothing touches this object,
// so the page may be destroyed meanwhile; keep it so when adding steps.
QCoro::Task<void> ContinueWatchingScreen::remove(QString key)
{
    const auto item = itemOf(key);
    if (!item)
        co_return;
    // The neighbours and the list of origin have to be worked out before the tile is dropped,
    // since both look for the key in the current rows.
    const QStringList candidates = focusFallback({_movies, _series, _live}, key);
    bool fromLive = false;
    for (const Channel& c : _live)
        fromLive = fromLive || tileKey(c) == key;
    // Recorded before the storage write, because a revision signal from it can start a load that
    // would otherwise show the tile again.
    _removed.insert(key);
    const auto drop = [&key](QList<Channel>& list) {
        list.removeIf([&key](const Channel& c) { return tileKey(c) == key; });
    };
    drop(_movies);
    drop(_series);
    drop(_live);
    _progress.remove(item->id);
    qDebug().noquote() << "[ContinueWatching] removed" << key;
    emit changed();
    const QString message = L10nQml::instance().strings().cwRemovedSnack();
    if (_deps.snack)
        _deps.snack(message);
    else
        showOlvoSnack(message, std::nullopt, 3000, kHistoryOffIcon);
    // The first candidate still on the page takes the focus, and the back button does when none is
    // left.
    QString next = kBackKey;
    for (const QString& k : candidates)
        if (itemOf(k)) {
            next = k;
            break;
        }
    setFocusKey(next);
    StorageService& store = storage();
    try {
        // Live channels and started titles are kept in separate storage lists, so the call must
        // match the one the tile came from. Storage takes the bare id, not the tile key.
        if (fromLive) {
            auto forgetting = store.removeRecentlyWatchedLive(item->id);
            co_await forgetting;
        } else {
            auto forgetting = store.removeContinueWatching(item->id);
            co_await forgetting;
        }
    } catch (...) {
        // the tile stays hidden
    }
}
