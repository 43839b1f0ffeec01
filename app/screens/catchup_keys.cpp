// The catch-up screen's keys, its category rail and its channel list.
#include "screens/catchup_screen.h"

#include "services/catchup/catchup_repository.h"
#include "models/text_sanitizer.h"
#include "utils/dpad_direction.h"

#include <QDebug>

#include <algorithm>

namespace {
// ChannelUp goes with PageDown: both move towards the end of a list.
bool pageForward(int key) { return key == Qt::Key_PageDown || key == Qt::Key_ChannelUp; }
bool pageBack(int key) { return key == Qt::Key_PageUp || key == Qt::Key_ChannelDown; }
} // namespace

QString CatchupScreenState::shiftValue() const
{
    // A shift of 2 reads "+2"; zero and negative values are printed as they are, so -3 stays "-3".
    const QString h = _shift >= 1 ? QStringLiteral("+%1").arg(_shift) : QString::number(_shift);
    return strings().fill("catchupShiftValue", {{QStringLiteral("h"), h}});
}

bool CatchupScreenState::_isArrow(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

bool CatchupScreenState::onKey(int type, int key, quint32 nativeScanCode)
{
    // 1 is a release and 2 a repeat; every other number is taken as a press.
    const TvKeyEvent::Type t = type == 1 ? TvKeyEvent::Up : type == 2 ? TvKeyEvent::Repeat : TvKeyEvent::Down;
    return _onKey(TvKeyEvent::make(t, key, nativeScanCode));
}

// Returns true when the key is used up. The numbered steps depend on their order: typing and the
// search hook come before the filter that lets through presses and repeats alone, because they may
// need the release as well.
bool CatchupScreenState::_onKey(const TvKeyEvent& e)
{
    if (!_open)
        return false;
    // 1. The search field keeps its keys while typing.
    if (editing && editing())
        return false;
    // 2.
    if (_zone == CatchupZone::search && !_ready())
        _clampZone();
    // 3.
    if (_zone == CatchupZone::search && _isActivateKey(e) && searchActivateKey)
        return searchActivateKey(e);
    // 4. The release of the OK that closed the player.
    if (e.isUp() && _isActivateKey(e) && _srcPtr->nowMs() < _swallowUntilMs)
        return true;
    // 5.
    if (!e.isDown() && !e.isRepeat())
        return false;
    // 6.
    const int key = e.logicalKey;
    // The zone handlers read horizontal moves from this signed step, which takes _dir into
    // account, and do not test Left and Right themselves.
    const int step = DpadHorizontal::step(key, _dir);
    // Handlers use this to tell a fresh press from a repeat: moves inside a list accept both,
    // while leaving a zone or activating something needs a fresh press.
    const bool isDown = e.isDown();
    // 7.
    bool handled = false;
    // Shift editing comes ahead of the zone, so a horizontal step changes the value while _zone
    // stays where it was.
    if (_shiftEdit) {
        handled = _shiftEditKey(key, step, e, isDown);
    } else {
        switch (_zone) {
        case CatchupZone::header: handled = _headerKey(key, step, e, isDown); break;
        case CatchupZone::search: handled = _searchZoneKey(key, step, e, isDown); break;
        case CatchupZone::rail: handled = _railKey(key, step, e, isDown); break;
        case CatchupZone::channels: handled = _channelsKey(key, step, e, isDown); break;
        case CatchupZone::days: handled = _daysKey(key, step, e, isDown); break;
        case CatchupZone::progs: handled = _progsKey(key, step, e, isDown); break;
        case CatchupZone::gate: break;
        }
    }
    // 8. Arrows never reach the toolkit's own focus moves.
    return handled || _isArrow(key);
}

// ---------------------------------------------------------------- header

bool CatchupScreenState::_headerKey(int key, int step, const TvKeyEvent& e, bool isDown)
{
    // The header can have fewer items than when _hdr was set, so the index is pulled back into
    // range before it is used.
    if (_hdr > _hdrMax())
        setHdr(_hdrMax());
    if (step != 0) {
        setHdr(std::clamp(_hdr + step, 0, _hdrMax()));
        return true;
    }
    if (key == Qt::Key_Down) {
        // A repeat is consumed without effect, so holding Down does not run on through the next
        // zones.
        if (isDown) {
            if (_ready())
                _enterSearch(CatchupZone::header);
            else
                setZone(_validZone(CatchupZone::rail));
        }
        return true;
    }
    if (key == Qt::Key_Up)
        return true;
    if (tvRemoteActivateEvent(e)) {
        // Item 0 leaves the screen; the other header items open or close the shift editor.
        if (isDown) {
            if (_hdr != 0)
                _toggleShiftEdit();
            else
                _leave();
        }
        return true;
    }
    return false;
}

bool CatchupScreenState::_shiftEditKey(int key, int step, const TvKeyEvent& e, bool isDown)
{
    // No isDown test here: holding the key keeps changing the shift.
    if (step != 0) {
        _bumpShift(step);
        return true;
    }
    // Up and Down just end the edit. The zone does not change, so a second press is needed to
    // leave the header.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (isDown) {
            _shiftEdit = false;
            emit focusChanged();
        }
        return true;
    }
    if (isDown && tvRemoteActivateEvent(e)) {
        _shiftEdit = false;
        emit focusChanged();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- search strip (zone moves)

void CatchupScreenState::_enterSearch(CatchupZone from)
{
    // The focused category may still be waiting for its timer. It is committed now, so that the
    // selection matches the focus before the rail is left.
    if (from == CatchupZone::rail)
        _commitRail();
    // Coming from the header does not touch _searchReturn, so Down from the search strip still
    // leads to the zone remembered before.
    if (from == CatchupZone::rail || from == CatchupZone::channels || from == CatchupZone::days || from == CatchupZone::progs)
        _searchReturn = from;
    if (onEnterSearch)
        onEnterSearch();
    setZone(CatchupZone::search);
}

// The remembered zone may no longer be usable, for example after its list emptied, so it goes
// through _validZone first.
void CatchupScreenState::_leaveSearchDown() { setZone(_validZone(_searchReturn)); }

bool CatchupScreenState::_searchZoneKey(int key, int step, const TvKeyEvent& e, bool isDown)
{
    // The hook answers first. An empty result means it did not decide, and the default zone moves
    // below apply.
    if (searchZoneKey) {
        if (auto r = searchZoneKey(key, step, e, isDown))
            return *r;
    }
    if (key == Qt::Key_Up) {
        if (isDown) {
            setHdr(0);
            setZone(CatchupZone::header);
        }
        return true;
    }
    if (key == Qt::Key_Down) {
        if (isDown)
            _leaveSearchDown();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- rail

std::optional<CatchupRailItem> CatchupScreenState::_selItem() const
{
    // The committed selection, not the focused row: while the rail timer runs, _railSel still
    // points at the old item, and the channel list follows it.
    if (_railSel < 0 || _railSel >= _rail.size())
        return std::nullopt;
    return _rail.at(_railSel);
}

// Size of the list that _chAt indexes. Both switch on the same item kinds, so a new kind has to be
// added to both.
int CatchupScreenState::_chCount() const
{
    const auto item = _selItem();
    if (!item || !_index)
        return 0;
    switch (item->kind) {
    case CatchupRailItem::search: return int(_hits.size());
    case CatchupRailItem::all: return int(_index->channels.size());
    case CatchupRailItem::cat: {
        // A category that is gone from the map counts as empty instead of failing.
        const auto it = _catByKey.constFind(item->key);
        return it == _catByKey.cend() ? 0 : _cats.at(*it).count;
    }
    }
    return 0;
}

Channel CatchupScreenState::_chAt(int i) const
{
    // An index out of range, a missing selection or a missing index gives a default Channel, so a
    // caller that needs a real one checks _chCount first.
    const auto item = _selItem();
    if (!item || !_index || i < 0)
        return {};
    switch (item->kind) {
    case CatchupRailItem::search: return i < _hits.size() ? _hits.at(i) : Channel{};
    case CatchupRailItem::all: return i < _index->channels.size() ? _index->channels.at(i) : Channel{};
    case CatchupRailItem::cat: {
        const auto it = _catByKey.constFind(item->key);
        if (it == _catByKey.cend())
            return {};
        const QList<GuideRow>& rows = _cats.at(*it).rows();
        return i < rows.size() ? rows.at(i).channel() : Channel{};
    }
    }
    return {};
}

// Before the index exists, the channel's own day count is used.
int CatchupScreenState::daysFor(const Channel& c) const { return _index ? _index->daysFor(c) : c.catchupDays; }

// Builds the rail again after results, categories or texts changed. The selection is carried over
// by kind and key, since positions shift: with "all", A and B in the rail and B selected at 2, a
// new search item on top moves B to 3, and the loop finds it there. A selection that has vanished
// falls back to "all".
void CatchupScreenState::_rebuildRail(bool selectAll, bool selectSearch)
{
    const std::optional<CatchupRailItem> old = _selItem();
    const bool hasSearch = _searchKind == SearchKind::results && !_hits.isEmpty();
    const AppLocalizations l = strings();
    QList<CatchupRailItem> rail;
    if (hasSearch)
        rail.append({CatchupRailItem::search, l.catchupSearchResults(_hitCount), _hitCount, {}});
    rail.append({CatchupRailItem::all, l.text("catchupAllChannels"), _index ? int(_index->channels.size()) : 0, {}});
    for (const GuideCat& c : _cats)
        rail.append({CatchupRailItem::cat, c.isUncategorized() ? l.text("uncategorized") : c.label(), c.count, c.key});
    int s = 0;
    if (selectSearch && hasSearch) {
        s = 0;
    } else {
        // The "all" item is at 1 under a search item and at 0 without one.
        s = hasSearch ? 1 : 0;
        if (!selectAll && !selectSearch && old) {
            for (int i = 0; i < rail.size(); ++i)
                if (rail[i].kind == old->kind && rail[i].key == old->key) {
                    s = i;
                    break;
                }
        }
    }
    // New results replace the old ones under a search item that stays
    // selected: the list of them starts again at its top.
    const bool changed = !old || s != _railSel || rail[s].kind != old->kind || rail[s].key != old->key
                         || (selectSearch && hasSearch);
    // Moved only after the comparison above, which still reads the local rail. It holds at least
    // the "all" item, so the clamp below has a valid upper bound.
    _rail = std::move(rail);
    _railSel = s;
    // A forced selection takes the focus with it; otherwise the focus stays at its row, limited to
    // the new length.
    if (selectAll || selectSearch)
        _railN = s;
    else
        _railN = std::clamp(_railN, 0, int(_rail.size()) - 1);
    if (changed) {
        _chN = 0;
        emit revealRequested(2, -1);
    }
    _railModel.update(_rail);
    _channels.reset();
    emit railChanged();
    emit focusChanged();
}

CatchupRailModel::CatchupRailModel(CatchupScreenState* state) : QAbstractListModel(state) {}

int CatchupRailModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_items.size()); }

QVariant CatchupRailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _items.size())
        return {};
    const CatchupRailItem& it = _items.at(index.row());
    switch (role) {
    case LabelRole: return it.label;
    case CountRole: return it.count;
    case SearchRole: return it.kind == CatchupRailItem::search;
    default: return {};
    }
}

QHash<int, QByteArray> CatchupRailModel::roleNames() const
{
    return {{LabelRole, "label"}, {CountRole, "count"}, {SearchRole, "isSearch"}};
}

void CatchupRailModel::update(const QList<CatchupRailItem>& items)
{
    // A model reset makes the view build its delegates again, so equal items leave the model
    // alone.
    if (items == _items)
        return;
    beginResetModel();
    _items = items;
    endResetModel();
}

// A tap commits at once instead of waiting for the timer. The wide layout goes on to the channels;
// the narrow one keeps the focus in the rail.
void CatchupScreenState::_onRailTap(int index)
{
    if (endEditing)
        endEditing();
    if (_rail.isEmpty())
        return;
    _railN = std::clamp(index, 0, int(_rail.size()) - 1);
    setZone(CatchupZone::rail);
    _commitRail();
    if (!_narrow)
        _toChannels();
    emit focusChanged();
}

// Moves the focus at once and the selection later. Each move cancels the pending commit and starts
// a new wait, so holding a key across ten categories switches the channel list once, at the last
// one.
void CatchupScreenState::_moveRail(int target)
{
    if (_rail.isEmpty())
        return;
    const int t = std::clamp(target, 0, int(_rail.size()) - 1);
    // At either end the clamped target equals the focus, and the running timer is left alone.
    if (t == _railN)
        return;
    _railN = t;
    emit focusChanged();
    // The first argument names the list to scroll: 0 or 1 for the rail by layout, 2 for channels,
    // 3 for days and 4 for programmes.
    emit revealRequested(_narrow ? 1 : 0, t);
    if (_railTimer)
        _railTimer->cancel();
    // The timer can fire after the screen was destroyed or closed; the guarded pointer and _open
    // cover the two cases.
    QPointer<CatchupScreenState> self(this);
    _railTimer = timers().start(kRailCommitMs, false, [self] {
        if (self && self->_open)
            self->_commitRail();
    });
}

// Makes the focused row the selected one. It may be called at any time: the pending timer is
// cancelled first, and a row that is already selected or out of range changes nothing.
void CatchupScreenState::_commitRail()
{
    if (_railTimer)
        _railTimer->cancel();
    _railTimer.reset();
    const int v = _railN;
    if (v == _railSel || v < 0 || v >= _rail.size())
        return;
    _railSel = v;
    // The channel index belonged to the previous category, so the new list starts at its top.
    _chN = 0;
    qDebug().noquote() << "[Catchup] rail" << v;
    _channels.reset();
    emit railChanged();
    emit focusChanged();
    emit revealRequested(2, -1);
}

void CatchupScreenState::_toRail()
{
    setZone(CatchupZone::rail);
    // The focus returns to the selected category, whose channels are on show, not to the row where
    // it was last.
    if (!_rail.isEmpty())
        _railN = std::clamp(_railSel, 0, int(_rail.size()) - 1);
    emit focusChanged();
    // _railN is read when the callback runs, so a move made in between is respected.
    afterFrame([this] { emit revealRequested(_narrow ? 1 : 0, _railN); });
}

bool CatchupScreenState::_railKey(int key, int step, const TvKeyEvent& e, bool isDown)
{
    const int c = _railN;
    // The narrow rail runs sideways: steps move along it, Up leads to the search and Down to the
    // channels. The wide rail runs downwards, and a forward step leads to the channels.
    if (step != 0) {
        if (_narrow)
            _moveRail(c + step);
        else if (step > 0 && isDown)
            _toChannels();
        return true;
    }
    if (key == Qt::Key_Up) {
        if (_narrow) {
            if (isDown)
                _enterSearch(CatchupZone::rail);
        } else if (c > 0) {
            // Held Up stops at the first row; leaving for the search takes a new press.
            _moveRail(c - 1);
        } else if (isDown) {
            _enterSearch(CatchupZone::rail);
        }
        return true;
    }
    if (key == Qt::Key_Down) {
        if (_narrow) {
            if (isDown)
                _toChannels();
        } else {
            _moveRail(c + 1);
        }
        return true;
    }
    if (pageForward(key)) {
        // No range check is needed here, because _moveRail clamps the target.
        _moveRail(c + kPage);
        return true;
    }
    if (pageBack(key)) {
        _moveRail(c - kPage);
        return true;
    }
    if (key == Qt::Key_Home) {
        _moveRail(0);
        return true;
    }
    if (key == Qt::Key_End) {
        _moveRail(int(_rail.size()) - 1);
        return true;
    }
    if (tvRemoteActivateEvent(e)) {
        if (isDown)
            _toChannels();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- channels

void CatchupScreenState::_onChannelTap(int index)
{
    if (endEditing)
        endEditing();
    // The view may report a row from a list that has just been replaced, so the index is checked
    // against the current count.
    if (index < 0 || index >= _chCount())
        return;
    _chN = index;
    setZone(CatchupZone::channels);
    emit focusChanged();
    _openChannel(_chAt(index));
}

void CatchupScreenState::_moveChannel(int target)
{
    const int n = _chCount();
    if (n == 0)
        return;
    const int t = std::clamp(target, 0, n - 1);
    if (t == _chN)
        return;
    _chN = t;
    emit focusChanged();
    emit revealRequested(2, t);
}

void CatchupScreenState::_toChannels()
{
    // With no channels there is nothing to focus, so the zone stays on the rail.
    const int n = _chCount();
    if (n == 0) {
        setZone(CatchupZone::rail);
        return;
    }
    _commitRail();
    // In the narrow layout the open pane has to close before the channels get the focus.
    if (_narrow && _paneOpen) {
        _paneOpen = false;
        emit changed();
    }
    _chN = std::clamp(_chN, 0, n - 1);
    setZone(CatchupZone::channels);
    emit focusChanged();
    afterFrame([this] { emit revealRequested(2, _chN); });
}

bool CatchupScreenState::_channelsKey(int key, int step, const TvKeyEvent& e, bool isDown)
{
    const int n = _chCount();
    // The list can empty while it has the focus. The key is spent on going back to the rail.
    if (n == 0) {
        setZone(CatchupZone::rail);
        return true;
    }
    const int c = std::clamp(_chN, 0, n - 1);
    if (key == Qt::Key_Down) {
        _moveChannel(c + 1);
        return true;
    }
    if (key == Qt::Key_Up) {
        if (c > 0)
            _moveChannel(c - 1);
        else if (isDown) {
            // Above the channels lies the rail in the narrow layout and the search strip in the
            // wide one.
            if (_narrow)
                _toRail();
            else
                _enterSearch(CatchupZone::channels);
        }
        return true;
    }
    if (step > 0) {
        if (isDown)
            _openChannel(_chAt(c));
        return true;
    }
    if (step < 0) {
        if (isDown && !_narrow)
            _toRail();
        return true;
    }
    if (pageForward(key)) {
        _moveChannel(c + kPage);
        return true;
    }
    if (pageBack(key)) {
        _moveChannel(c - kPage);
        return true;
    }
    if (key == Qt::Key_Home) {
        _moveChannel(0);
        return true;
    }
    if (key == Qt::Key_End) {
        _moveChannel(n - 1);
        return true;
    }
    if (tvRemoteActivateEvent(e)) {
        if (isDown)
            _openChannel(_chAt(c));
        return true;
    }
    return false;
}

// Shows the loading pane first and starts the load last, so the pane has already let go of the
// previous channel when loadRun begins.
void CatchupScreenState::_openChannel(const Channel& channel)
{
    if (endEditing)
        endEditing();
    _channel = channel;
    _searchReturn = CatchupZone::channels;
    if (_narrow)
        _paneOpen = true;
    setZone(CatchupZone::progs);
    _pane = CatchupPaneKind::loading;
    _paneAuthFailed = false;
    _dayN = 0;
    _progN = 0;
    _channels.openChanged();
    qDebug().noquote() << "[Catchup] open channel" << channel.id;
    emit changed();
    emit focusChanged();
    // The days go before the reset, because the rows model takes its count from _days; the other
    // way round it would keep the old rows.
    _days.clear();
    _progs.reset();
    emit daysChanged();
    _loadProgrammes(channel);
}

void CatchupScreenState::_closeProgrammes()
{
    // A load that is still waiting compares its own number with this one. If it started as 5 and
    // this makes 6, it drops its result instead of filling a closed pane.
    ++_loadGen;
    _channel.reset();
    _days.clear();
    _listing.reset();
    _pane = CatchupPaneKind::idle;
    _paneAuthFailed = false;
    _paneOpen = false;
    _progs.reset();
    emit daysChanged();
    if (onCloseProgrammes)
        onCloseProgrammes();
    // Both zones need an open channel, so the focus goes back to the list it was opened from.
    if (_zone == CatchupZone::days || _zone == CatchupZone::progs)
        setZone(CatchupZone::channels);
    _channels.openChanged();
    emit changed();
}

double CatchupScreenState::revealTarget(double offset, double viewport, double maxOffset, int index, double extent) const
{
    // An empty result, meaning no scroll target, is passed on as -1.
    const auto t = catchupRevealTarget(offset, viewport, maxOffset, index, extent);
    return t ? *t : -1;
}
