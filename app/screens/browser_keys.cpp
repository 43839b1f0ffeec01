// The browser's key map: one handler for the screen, one per column, the
// category cursor with its delayed commit, and the movie OK tap and hold.
#include "screens/browser_screen.h"
#include "widgets/guarded_dialog_route.h"

#include "design/browser_metrics.h"
#include "screens/series_detail_screen.h"
#include "services/catalog_section_loader.h"
#include "services/live_engine_router.h"
#include "services/xtream_client.h"
#include "utils/page_transitions.h"
#include "models/text_sanitizer.h"
#include "services/parental_service.h"
#include "utils/clock.h"
#include "utils/dpad_direction.h"
#include "utils/tv_remote_keys.h"

#include <QDebug>
#include <QGuiApplication>

namespace {
bool isArrow(int key) { return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right; }
} // namespace

bool BrowserScreenState::_isArrowKey(int key) { return isArrow(key); }

bool BrowserScreenState::_isOkEvent(const TvKeyEvent& e) { return tvIsOkPress(e); }

bool BrowserScreenState::onKey(int type, int key, quint32 nativeScanCode)
{
    // 1 is a release, 2 a repeat, and any other number counts as a press.
    const auto t = type == 1 ? TvKeyEvent::Up : type == 2 ? TvKeyEvent::Repeat : TvKeyEvent::Down;
    return _onKey(TvKeyEvent::make(t, key, nativeScanCode));
}

bool BrowserScreenState::key(int qtKey)
{
    // Sends a whole tap. The release matters: a movie plays on key-up, and a held OK is forgotten
    // there. The answer is that of the press alone.
    const bool down = _onKey(TvKeyEvent::make(TvKeyEvent::Down, qtKey));
    _onKey(TvKeyEvent::make(TvKeyEvent::Up, qtKey));
    return down;
}

bool BrowserScreenState::_onKey(const TvKeyEvent& event)
{
    if (!_mounted)
        return false;
    // 1. Typing: only Back leaves the field (the view tells us it is typing).
    if (_typing) {
        // Other keys are reported as unhandled so that the text field can use them. Back ends the
        // typing and sets a 350 ms guard, so the same press doesn't also leave the screen.
        if (event.isDown() && tvIsBackKey(event.logicalKey)) {
            _backGuardUntil = Clock::instance().monotonicMs() + 350;
            _typing = false;
            emit rootFocusRequested();
            return true;
        }
        return false;
    }
    // The loading panel and the busy, loading and empty faces cover the
    // layout: what their buttons leave of a key never moves the layout
    // hidden under them. Back leaves through the screen's one Back path.
    if (_view != BrowserView::layout) {
        if (tvIsBackKey(event.logicalKey) && event.isDown())
            _handleNavigateBack();
        return true;
    }
    // The section picker takes the keys while it is open.
    if (_pickerOpen)
        return pickerKey(event);
    // 2. Key-ups.
    if (event.isUp()) {
        // Back acts on the press, so its release is only swallowed.
        if (tvIsBackKey(event.logicalKey))
            return true;
        // Once OK is released, a later repeat can't open the lock dialog for this category.
        if (tvRemoteActivate(event.logicalKey))
            _heldOkCat.reset();
        // Only a release whose press was taken by the movie grid or its results counts as a tap.
        if (_okHeld && _isOkEvent(event)) {
            _movieOkUp();
            return true;
        }
        return false;
    }
    // 3. Down and repeat; horizontal arrows in reading order.
    const int key = DpadHorizontal::toLogical(event.logicalKey, layoutDirection());
    // 4. A held OK on a category opens its lock dialog.
    if (event.isRepeat() && tvRemoteActivate(key) && _heldOkCat && !_lockDialogOpen) {
        // Copied out first, because the reset destroys the stored name.
        const QString category = *_heldOkCat;
        _heldOkCat.reset();
        // Set before the task starts, so further repeats can't open a second dialog. lockDialogRun
        // clears it when the dialog ends.
        _lockDialogOpen = true;
        setZone(Zone::cat);
        rebuild();
        // (A callback that owns a QPointer must not be handed to
        // QCoro::connect here: g++ 12 destroys its copy twice.)
        auto task = lockDialogRun(QPointer<BrowserScreenState>(this), category);
        QCoro::connect(std::move(task), this, []() {});
        return true;
    }
    // 5.
    if (event.isDown() && !tvRemoteActivate(key))
        _heldOkCat.reset();
    // 6.
    if (tvIsBackKey(key)) {
        // Repeats are swallowed, so holding Back goes back one step only.
        if (event.isDown())
            _handleNavigateBack();
        return true;
    }
    // 7.
    if (tvRemoteContextMenu(key)) {
        _showSectionPicker();
        return true;
    }
    // 8.
    const TvKeyEvent logical = [&] {
        // The event carries the translated key too, so handlers that test the event and those that
        // test the key agree.
        TvKeyEvent e = event;
        e.logicalKey = key;
        return e;
    }();
    bool handled = true;
    switch (_zone) {
    case Zone::cat: handled = _catKey(key, logical); break;
    case Zone::ch: _chKey(key, logical); break;
    case Zone::preview: _previewKey(key, logical); break;
    case Zone::top: _topKey(key, logical); break;
    }
    // Only the category column can leave a key unhandled. Arrows are still claimed then, for
    // example Left in that column, so they move no focus outside this key map.
    if (!handled)
        return _isArrowKey(key);
    return true;
}

// ---------------------------------------------------------------- categories

bool BrowserScreenState::_catKey(int key, const TvKeyEvent& event)
{
    const bool ok = tvRemoteActivateEvent(event) && event.isDown();
    if (key == Qt::Key_Up) {
        // Up on the first row, or on an empty list, leads to the search field above.
        if (!_cats.isEmpty() && _catFocus > 0)
            _catStep(-1);
        else
            _goToNode(BrowserNode::catSearch);
        return true;
    }
    if (key == Qt::Key_Down) {
        _catStep(+1);
        return true;
    }
    if (key == Qt::Key_Right || ok) {
        // When no category matches a query of two or more characters, Right or OK carries the text
        // over to the master search instead of entering an empty column.
        if (isVodSection() && _cats.isEmpty() && _catQuery.trimmed().size() >= 2) {
            _carryCatQueryToMaster();
            return true;
        }
        if (ok && !_cats.isEmpty()) {
            const QString name = _cats.at(std::clamp(_catFocus, 0, int(_cats.size()) - 1));
            // Remembered for the hold that opens the lock dialog. A blocked category stores none,
            // so holding OK on it only asks for access.
            _heldOkCat = _isCatBlocked(name) ? std::nullopt : std::optional<QString>(name);
        }
        // Commits the focused row now instead of waiting for the delayed step, so the entry below
        // starts from the right category.
        _commitCatStep();
        auto task = _enterChannelZoneFromCategoryByIndex(_catFocus, ok);
        QCoro::connect(std::move(task), this, []() {});
        return true;
    }
    // Repeats of OK are claimed without entering the category again.
    if (event.isRepeat() && tvRemoteActivate(key))
        return true;
    return false;
}

void BrowserScreenState::_catStep(int delta)
{
    if (_cats.isEmpty())
        return;
    const int row = std::clamp(_catFocus + delta, 0, int(_cats.size()) - 1);
    // At either end of the list the clamped row equals the current one, so no scroll and no timer
    // follow.
    if (row == _catFocus)
        return;
    setCatFocus(row);
    emit scrollRequested(int(BrowserList::categories), row);
    // Focus moves at once but the items follow only after 120 ms of rest. Three steps 50 ms apart
    // start three timers, and only the last one still matches the token, so the items are rebuilt
    // once.
    const int token = ++_catStepToken;
    QPointer<BrowserScreenState> self(this);
    after(120, [self, token]() {
        // The zone check drops the commit when the user has left the column in the meantime.
        if (self && self->_mounted && token == self->_catStepToken && self->_zone == Zone::cat)
            self->_commitCatStep();
    });
}

void BrowserScreenState::_commitCatStep()
{
    // Cancels a delayed step still waiting, since this call does its work.
    ++_catStepToken;
    const int row = _catFocus;
    std::optional<QString> name;
    if (isVodSection() && row >= 0 && row < _cats.size())
        name = _cats.at(row);
    // For live and radios the same row means the same category. In movies and series the filter
    // can put another name on that row: if row 0 changes from Action to Drama, the index is equal
    // but the name isn't, and the commit must go on.
    if (row == _catIndex) {
        if (!isVodSection())
            return;
        if (name == _selCatName)
            return;
    }
    // A live search replaces the category's items, so it has to end before the new category can
    // show.
    if (!isVodSection() && (_liveResults || !_chQuery.isEmpty()))
        _clearLiveSearchText();
    _catIndex = row;
    if (isVodSection() && name)
        _selCatName = name;
    if (isVodSection())
        _selCatChosen = true;
    // The old item position means nothing in another category, so the focus starts at the top.
    setChFocus(0);
    _dataDirty = true;
    rebuild();
}

QCoro::Task<void> BrowserScreenState::_enterChannelZoneFromCategoryByIndex(int row, bool leaveSearch)
{
    // Arrow Right keeps search results on screen and only moves focus.
    if (!leaveSearch && ((isVodSection() && masterActive()) || liveSearchActive())) {
        setZone(Zone::ch);
        rebuild();
        return answerVoid();
    }
    // Kept in a member because enteredCategory reads it only after the access check, which may
    // wait for a dialog.
    _enterLeavesSearch = leaveSearch;
    int idx = 0;
    std::optional<QString> name;
    // An empty list gives index 0 and no name; enterCategory then skips the access check.
    if (!_cats.isEmpty()) {
        idx = std::clamp(row, 0, int(_cats.size()) - 1);
        name = _cats.at(idx);
    }
    return enterCategory(QPointer<BrowserScreenState>(this), idx, name);
}

QCoro::Task<void> BrowserScreenState::enterCategory(QPointer<BrowserScreenState> self, int idx,
                                                    std::optional<QString> name)
{
    if (name) {
        auto allowed = self->_ensureCategoryAllowed(*name);
        const bool ok = co_await allowed;
        // Refusal or a closed screen ends here, with zone, focus and selection untouched.
        if (!ok || !self || !self->_mounted)
            co_return;
    }
    self->enteredCategory(idx, name);
}

void BrowserScreenState::enteredCategory(int idx, const std::optional<QString>& name)
{
    if (isVodSection() && masterActive() && _enterLeavesSearch)
        _clearMaster();
    if (!isVodSection() && _enterLeavesSearch && (_liveResults || !_chQuery.isEmpty()))
        _clearLiveSearchText();
    setCatFocus(idx);
    // Movies and series compare the name as well as the row, for the same reason as in
    // _commitCatStep. Entering the category already shown keeps the item focus.
    bool changed = _catIndex != idx;
    if (isVodSection() && name && _selCatName != name)
        changed = true;
    _catIndex = idx;
    if (isVodSection() && name) {
        _selCatName = name;
        _selCatChosen = true;
    }
    if (changed)
        setChFocus(0);
    setZone(Zone::ch);
    _dataDirty = true;
    rebuild();
    emit scrollRequested(int(BrowserList::items), 0);
}

QCoro::Task<bool> BrowserScreenState::_ensureCategoryAllowed(QString category)
{
    if (!_isCatBlocked(category))
        return answer(true);
    // A blocked category stays closed when there is no guard to ask.
    if (!_src.guard)
        return answer(false);
    return _src.guard->ensureAllowed(this, category);
}

// Wraps a ready value in a task, so that callers which are not coroutines themselves can answer
// without waiting.
QCoro::Task<bool> BrowserScreenState::answer(bool value) { co_return value; }

QCoro::Task<void> BrowserScreenState::answerVoid() { co_return; }

// ---------------------------------------------------------------- items

void BrowserScreenState::_chKey(int key, const TvKeyEvent& event)
{
    if (isVodSection()) {
        if (masterActive())
            _masterKey(key, event);
        else
            _chGridKey(key, event);
        return;
    }
    const bool ok = tvRemoteActivateEvent(event) && event.isDown();
    const int last = chCount() - 1;
    // The list can shrink between two keys, so a focus past the end is pulled back before it is
    // used.
    if (last >= 0 && _chFocus > last)
        setChFocus(last);
    // An empty column still offers a way out: OK asks to unlock a blocked category or shows the
    // hint, Left goes to the categories and Up to the search field.
    if (last < 0) {
        if (ok && _catBlocked)
            _unlockSelectedCategory();
        else if (key == Qt::Key_Left)
            setZone(Zone::cat);
        else if (key == Qt::Key_Up)
            _goToNode(BrowserNode::chSearch);
        else if (ok && _src.snack)
            _src.snack(strings().text("emptyLibraryHint"));
        return;
    }
    switch (key) {
    case Qt::Key_Up:
        if (_chFocus == 0) {
            _goToNode(BrowserNode::chSearch);
        } else {
            setChFocus(_chFocus - 1);
            emit scrollRequested(int(BrowserList::items), _chFocus);
        }
        return;
    case Qt::Key_Down:
        if (_chFocus < last) {
            setChFocus(_chFocus + 1);
            emit scrollRequested(int(BrowserList::items), _chFocus);
        }
        return;
    case Qt::Key_Left: setZone(Zone::cat); return;
    case Qt::Key_Right:
        // The preview is entered on its first action, which activates the channel.
        _previewAction = 0;
        setZone(Zone::preview);
        rebuild();
        return;
    default: break;
    }
    if (ok)
        if (auto c = _focusedChannel())
            _onChannelActivate(*c);
}

void BrowserScreenState::_chGridKey(int key, const TvKeyEvent& event)
{
    const bool ok = tvRemoteActivateEvent(event) && event.isDown();
    const int count = chCount();
    const int last = count - 1;
    // Handled before the pending-jump check, so an empty grid can be left even while a jump is
    // waiting.
    if (count < 1) {
        if (ok && _catBlocked)
            _unlockSelectedCategory();
        else if (key == Qt::Key_Left)
            setZone(Zone::cat);
        else if (key == Qt::Key_Up)
            _goToNode(BrowserNode::chSearch);
        return;
    }
    // Keys are dropped until the jump lands, because the focus it set belongs to a grid that may
    // not be in place yet.
    if (_jumpPending)
        return;
    // At least one column, so the divisions below can't divide by zero, and the focus is brought
    // into range even if the list has shrunk.
    const int cols = std::clamp(_gridColumns, 1, 12);
    const int i = std::clamp(_chFocus, 0, last);
    switch (key) {
    case Qt::Key_Up:
        // With 5 columns, index 3 is in the first row and goes to the search field, while index 7
        // moves up to 2.
        if (i < cols) {
            _goToNode(BrowserNode::chSearch);
        } else {
            setChFocus(i - cols);
            emit scrollRequested(int(BrowserList::grid), _chFocus);
        }
        return;
    case Qt::Key_Down:
        // With 5 columns and 12 items, Down from 4 lands on 9. From 8 the target 13 is past the
        // last index 11, so the focus stays on 8.
        setChFocus(i + cols <= last ? i + cols : i);
        emit scrollRequested(int(BrowserList::grid), _chFocus);
        return;
    case Qt::Key_Left:
        // Left in the first column leaves for the categories rather than wrapping to the row
        // above.
        if (i % cols != 0) {
            setChFocus(i - 1);
            emit scrollRequested(int(BrowserList::grid), _chFocus);
        } else {
            setZone(Zone::cat);
        }
        return;
    case Qt::Key_Right:
        // Right stops at the end of a row and at the last item; it never wraps to the next row.
        if (i % cols == cols - 1 || i >= last)
            return;
        setChFocus(i + 1);
        emit scrollRequested(int(BrowserList::grid), _chFocus);
        return;
    default: break;
    }
    // Movies take the press, its repeats and its release as one gesture, so they must be caught
    // before the plain OK below, which acts on the press.
    if (_section == ContentSection::movies && _isOkEvent(event)) {
        _movieOkEvent(event);
        return;
    }
    if (ok)
        if (auto c = _focusedChannel())
            _play(*c);
}

void BrowserScreenState::_movieOkEvent(const TvKeyEvent& event)
{
    if (event.isDown()) {
        // Nothing plays yet: the release plays, or a long hold opens the options instead.
        _okHeld = true;
        _okGesture.down();
        return;
    }
    if (event.isRepeat() && _okHeld && _okGesture.repeat() == LibraryOkAction::openMenu) {
        auto item = _focusedChannel();
        if (item && !_isChBlocked(*item)) {
            // Cleared before the menu opens, so the release that follows is not taken as a tap and
            // the movie doesn't start behind the menu.
            _okHeld = false;
            _movieOptions(*item);
        }
    }
}

void BrowserScreenState::_movieOkUp()
{
    _okHeld = false;
    // The gesture is ended first in this test, so it is closed even when the zone has changed and
    // nothing will play.
    if (_okGesture.up() != LibraryOkAction::activate || _zone != Zone::ch)
        return;
    // The release belongs to the row the press was on: a movie hit while
    // the search results replace the grid.
    if (masterActive()) {
        const int count = _master ? _master->hitCount() : 0;
        // Only the first column of a result row plays, and only for movie hits. The focus is
        // clamped in case fewer hits remain than at the press.
        if (count > 0 && _masterCol == 0) {
            const MasterHit hit = _master->hits().at(std::clamp(_masterFocus, 0, count - 1));
            if (hit.channel.isType(QStringLiteral("movie")))
                _play(hit.channel);
        }
        return;
    }
    if (_section == ContentSection::movies)
        if (auto item = _focusedChannel())
            _play(*item);
}

// ---------------------------------------------------------------- preview and top

void BrowserScreenState::_previewKey(int key, const TvKeyEvent& event)
{
    const bool ok = tvRemoteActivateEvent(event) && event.isDown();
    const auto channel = _focusedChannel();
    switch (key) {
    case Qt::Key_Right:
        // The actions run from 0 to 2: activate, favourite, mute. Right stops at 2 and needs a
        // focused channel.
        if (channel && _previewAction < 2) {
            ++_previewAction;
            rebuild();
        }
        return;
    case Qt::Key_Left:
        if (_previewAction == 0)
            setZone(Zone::ch);
        else {
            --_previewAction;
            rebuild();
        }
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down return to the list and are then handled there, so a single press both leaves
        // the pane and moves the selection.
        setZone(Zone::ch);
        rebuild();
        _chKey(key, event);
        return;
    default: break;
    }
    if (ok && channel) {
        if (_previewAction == 1) {
            togglePreviewFavorite();
        } else if (_previewAction == 2) {
            _togglePreviewMute();
        } else {
            _onChannelActivate(*channel);
        }
    }
}

void BrowserScreenState::_topKey(int key, const TvKeyEvent& event)
{
    // Repeats are ignored, so holding a key in the top bar acts once.
    if (!event.isDown())
        return;
    if (tvRemoteActivate(key) || tvIsOkPress(event))
        _popBrowser();
    else if (key == Qt::Key_Down)
        _goToNode(browserTopReturn(_lastSearchNode));
}

void BrowserScreenState::_goToNode(BrowserNode node)
{
    if (node != BrowserNode::catSearch && node != BrowserNode::chSearch)
        _searchFocusNode.reset(); // both fields lose the focus
    switch (node) {
    case BrowserNode::top:
        emit rootFocusRequested();
        setZone(Zone::top);
        break;
    case BrowserNode::catSearch:
        setZone(Zone::cat);
        logOnceDrawn(QStringLiteral("[Browser] focus categories search"));
        emit searchFocusRequested(int(node));
        break;
    case BrowserNode::catRail:
        emit rootFocusRequested();
        setZone(Zone::cat);
        break;
    case BrowserNode::chSearch:
        setZone(Zone::ch);
        logOnceDrawn(QStringLiteral("[Browser] focus items search"));
        emit searchFocusRequested(int(node));
        break;
    case BrowserNode::chResults:
    case BrowserNode::preview:
        emit rootFocusRequested();
        setZone(Zone::ch);
        break;
    }
}

// ---------------------------------------------------------------- actions

void BrowserScreenState::_onChannelActivate(const Channel& channel)
{
    // Lands first, while the search is still active: the landing does nothing without one, and it
    // puts the list on the channel's category before the player covers it.
    _landOnChannelCategory(channel);
    _play(channel);
}

void BrowserScreenState::_play(const Channel& channel)
{
    emit playRequested(channel.name);
    // A play callback replaces the whole of playRun; the signal above is sent either way.
    if (_src.play) {
        _src.play(channel);
        return;
    }
    auto task = playRun(QPointer<BrowserScreenState>(this), channel);
    QCoro::connect(std::move(task), this, []() {});
}

Route* BrowserScreen::playerRoute(const Channel& channel, const QString& type)
{
    // The names here are those the player page receives its values under. Missing optional values
    // become empty strings, and the logo serves as the poster too.
    const QVariantMap fields{{QStringLiteral("url"), channel.streamUrl},
                             {QStringLiteral("title"), channel.name},
                             {QStringLiteral("type"), type},
                             {QStringLiteral("logoUrl"), channel.logoUrl.value_or(QString())},
                             {QStringLiteral("programmeHint"), channel.tvgProgram.value_or(QString())},
                             {QStringLiteral("storageId"), channel.id},
                             {QStringLiteral("posterUrl"), channel.logoUrl.value_or(QString())},
                             {QStringLiteral("groupTitle"), channel.groupTitle}};
    return new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/PlayerScreen.qml")), fields,
                     PageTransitions::fadeSlideRoute(true));
}

QCoro::Task<void> BrowserScreenState::playRun(QPointer<BrowserScreenState> self, Channel channel)
{
    // 1. The parental check.
    if (self->_src.guard) {
        auto allowed = self->_src.guard->ensureAllowed(self.data(), channel.groupTitle, channel.name);
        const bool ok = co_await allowed;
        if (!ok || !self || !self->_mounted)
            co_return;
    }
    // 2.
    if (self->_src.prewarmStream)
        self->_src.prewarmStream(channel.streamUrl);
    // 3. No preview stream ever runs in the pane: only a pending native start ends.
    self->_stopPreview();
    // 4. Series open their page of seasons and episodes, which loads them.
    if (self->_section == ContentSection::series) {
        // Without a route, or with a route that has no navigator, the root navigator takes the
        // page.
        Navigator* nav = self->_route && self->_route->navigator() ? self->_route->navigator() : &Navigator::root();
        self->_backGuardUntil = Clock::instance().monotonicMs() + 1000;
        auto page = nav->push(SeriesDetailScreen::route(channel));
        // Resumes once the pushed page has finished, and only then does the return guard start.
        co_await page;
        if (self && self->_mounted)
            self->guardBackAfterReturn();
        co_return;
    }
    // 5.
    if (!XtreamClient::isValidStreamUrl(channel.streamUrl)) {
        if (self->_src.snack)
            self->_src.snack(self->strings().text("streamUnavailable"));
        co_return;
    }
    Channel played = channel;
    QString type = QStringLiteral("live");
    if (self->_section == ContentSection::movies) {
        type = QStringLiteral("movie");
        // Only these fields are carried over. The rest keep their defaults, and the type is set to
        // movie whatever the item said.
        Channel copy;
        copy.id = channel.id;
        copy.name = channel.name;
        copy.streamUrl = channel.streamUrl;
        copy.logoUrl = channel.logoUrl;
        copy.groupTitle = channel.groupTitle;
        copy.type = QStringLiteral("movie");
        played = copy;
        if (self->_src.adoptByIdentity) {
            auto adopt = self->_src.adoptByIdentity(copy);
            // Awaited before the engine is chosen and the player opens, so both follow the
            // adoption.
            co_await adopt;
            if (!self || !self->_mounted)
                co_return;
        }
        const bool native = self->_src.wantsMedia3 ? self->_src.wantsMedia3(copy) : LiveEngineRouter::wantsMedia3(copy);
        // A run started by forcedStandardRun goes on to the standard player even when the native
        // engine is wanted.
        if (!self->_forceStandardPlayer && native) {
            auto open = _openMedia3Movie(self, copy);
            co_await open;
            // _openMedia3Movie restores the focus itself, so the steps after the player are
            // skipped.
            co_return;
        }
    }
    played = LiveEngineRouter::channelForDirectPush(played);
    Navigator* nav = self->_route && self->_route->navigator() ? self->_route->navigator() : &Navigator::root();
    self->_backGuardUntil = Clock::instance().monotonicMs() + 1000;
    Route* route = BrowserScreen::playerRoute(played, type);
    auto pushed = nav->push(route);
    co_await pushed;
    if (!self || !self->_mounted)
        co_return;
    // 6.
    qDebug().noquote() << "[Browser] back from the player on item" << self->_chFocus;
    self->setZone(Zone::ch);
    self->rebuild();
    // The scroll waits for the next frame, after the rebuild above, and checks the screen again
    // because it may close in between.
    self->postFrame([self]() {
        if (!self || !self->_mounted)
            return;
        self->emit scrollRequested(int(self->isVodSection() ? BrowserList::grid : BrowserList::items), self->_chFocus);
        self->emit rootFocusRequested();
    });
    self->guardBackAfterReturn();
}

void BrowserScreenState::guardBackAfterReturn()
{
    _backGuardUntil = Clock::instance().monotonicMs() + kReturnBackGuardMs;
    logWhenArmed(this, kReturnBackGuardMs, "back", "[Browser]");
}

void BrowserScreenState::_unlockSelectedCategory()
{
    const QString name = _selectedCategory();
    // No selected category means nothing to unlock.
    if (name.isEmpty())
        return;
    auto task = unlockRun(QPointer<BrowserScreenState>(this), name);
    QCoro::connect(std::move(task), this, []() {});
}

QCoro::Task<void> BrowserScreenState::unlockRun(QPointer<BrowserScreenState> self, QString name)
{
    auto allowed = self->_ensureCategoryAllowed(name);
    const bool ok = co_await allowed;
    if (ok && self && self->_mounted) {
        // Marks the items for recomputing, as those built while the category was blocked no longer
        // fit.
        self->_dataDirty = true;
        self->rebuild();
    }
}

QCoro::Task<void> BrowserScreenState::lockDialogRun(QPointer<BrowserScreenState> self, QString category)
{
    // Exceptions end here on purpose: the flag below must be cleared on failure too, or holding OK
    // would never open the dialog again.
    try {
        if (self->_src.lockDialog) {
            auto dialog = self->_src.lockDialog(category);
            co_await dialog;
        } else {
            auto dialog = categoryLockDialog(self, category);
            co_await dialog;
        }
    } catch (...) {
    }
    if (self)
        self->_lockDialogOpen = false;
}

void BrowserScreenState::setTyping(bool typing) { _typing = typing; }

void BrowserScreenState::setLayoutDirection(Qt::LayoutDirection dir)
{
    _layoutDirection = dir;
    _layoutDirectionSet = true;
}

Qt::LayoutDirection BrowserScreenState::layoutDirection() const
{
    // The application's direction (the language's) unless one was set.
    return _layoutDirectionSet ? _layoutDirection : QGuiApplication::layoutDirection();
}

// ---------------------------------------------------------------- search fields

void BrowserScreenState::clearCatQuery()
{
    _catSearchCtl.clear();
    setCatQuery(QString());
}

void BrowserScreenState::onSearchExit(int node, int exit)
{
    // The numbers come from outside, so they are checked before the casts. The test relies on top
    // and preview being the first and last nodes, and on back being the last exit.
    if (node < int(BrowserNode::top) || node > int(BrowserNode::preview) || exit < 0 || exit > int(TvSearchExit::back))
        return;
    _onSearchExit(BrowserNode(node), TvSearchExit(exit));
}

void BrowserScreenState::_onSearchExit(BrowserNode node, TvSearchExit exit)
{
    if (!_mounted)
        return;
    // The same 350 ms guard as for Back while typing in _onKey.
    if (exit == TvSearchExit::back)
        _backGuardUntil = Clock::instance().monotonicMs() + 350;
    // Exits are reported by screen side, while the target table works in reading order, so left
    // and right trade places in a right-to-left layout.
    if (layoutDirection() == Qt::RightToLeft) {
        if (exit == TvSearchExit::left)
            exit = TvSearchExit::right;
        else if (exit == TvSearchExit::right)
            exit = TvSearchExit::left;
    }
    const std::optional<BrowserNode> target = browserSearchTarget(node, exit, _lastSearchNode);
    if (!target)
        return;
    // Remembered so that Down in the top bar can return to this field.
    if (*target == BrowserNode::top)
        _lastSearchNode = node;
    // Ended before the focus moves; otherwise _onKey would keep leaving the keys to the field.
    _typing = false;
    _goToNode(*target);
}

// ---------------------------------------------------------------- preview pane

QVariantMap BrowserScreenState::focusedInfo()
{
    if (isVodSection())
        return {};
    const auto c = _focusedChannel();
    if (!c)
        return {};
    QVariantMap info{{QStringLiteral("name"), TextSanitizer::clean(c->name)},
                     {QStringLiteral("group"), c->groupTitle.trimmed()},
                     {QStringLiteral("picture"), browser_metrics::fetchablePictureUrl(c->logoUrl.value_or(QString()))},
                     {QStringLiteral("letter"), browser_metrics::logoLetter(c->name)},
                     {QStringLiteral("hint"), c->tvgProgram.value_or(QString()).trimmed()},
                     {QStringLiteral("favorite"), isFavoriteItem(*c)}};
    // The now and next entries are added only when the guide has them, so a reader must expect the
    // keys to be absent, not merely empty.
    if (_src.guideEntries) {
        const EpgNowNext guide = _src.guideEntries(c->tvgId.value_or(QString()), TextSanitizer::clean(c->name));
        if (guide.current) {
            info.insert(QStringLiteral("nowTitle"), guide.current->title);
            info.insert(QStringLiteral("nowTime"), guide.current->timeRange());
            info.insert(QStringLiteral("nowDescription"), guide.current->description.value_or(QString()));
        }
        if (guide.next) {
            info.insert(QStringLiteral("nextTitle"), guide.next->title);
            info.insert(QStringLiteral("nextTime"), guide.next->timeRange());
        }
    }
    return info;
}

void BrowserScreenState::togglePreviewFavorite()
{
    if (!_mounted || isVodSection())
        return;
    const auto c = _focusedChannel();
    if (!c)
        return;
    // The direct callback has priority; the stored one, which returns a task, runs only without
    // it.
    if (_src.toggleFavorite) {
        _src.toggleFavorite(*c);
        return;
    }
    if (_src.toggleFavoriteStored) {
        // The heart follows the provider's "favorites" change.
        auto toggling = _src.toggleFavoriteStored(*c);
        QCoro::connect(std::move(toggling), this, []() {});
    }
}

void BrowserScreenState::_togglePreviewMute()
{
    _previewMuted = !_previewMuted;
    rebuild();
}

void BrowserScreenState::tapPreview()
{
    if (!_mounted || isVodSection())
        return;
    // Same result as Right from the live list: the pane opens on its first action.
    _previewAction = 0;
    setZone(Zone::preview);
    rebuild();
}
