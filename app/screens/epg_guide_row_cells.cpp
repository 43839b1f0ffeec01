/*
 * Feeds one guide row's programme cells to a QML view as a list of reusable slots, so that
 * scrolling changes a few roles instead of creating and destroying delegates. Changes of state,
 * row or visibility go through follow(), which calls refresh() at once for a row in view and
 * otherwise marks it stale for a later catchUp(). refresh() matches programmes to slots, and
 * buildAhead() then fills hidden slots with nearby programmes. A slot's holds names the programme
 * whose texts it carries, shown or hidden, and -1 marks it free. Slots are added but not removed,
 * so rowCount() can exceed the number of cells shown.
 */
#include "screens/epg_guide_row_cells.h"

#include <QHash>

#include <algorithm>

GuideRowCells::GuideRowCells(QObject* parent) : QAbstractListModel(parent) {}

int GuideRowCells::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_slots.size()); }

// A hidden slot still answers with the texts and place it last had, so a delegate must go by the
// used role to know whether to show itself.
QVariant GuideRowCells::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(_slots.size()))
        return {};
    const Slot& s = _slots[size_t(index.row())];
    switch (role) {
    case UsedRole: return s.used;
    case ProgRole: return s.view.cell.prog;
    case CellXRole: return s.view.cell.x;
    case CellWidthRole: return s.view.cell.width;
    case TitleRole: return s.view.title;
    case StartRole: return s.view.start;
    case AiringRole: return s.view.cell.airing;
    case PastRole: return s.view.cell.past;
    case ProgressRole: return s.view.cell.progress;
    default: return {};
    }
}

// A role added here also needs a case in data() and a comparison in changedRoles(); without the
// latter its changes would not reach the view.
QHash<int, QByteArray> GuideRowCells::roleNames() const
{
    return {{UsedRole, "used"},         {ProgRole, "prog"},     {CellXRole, "cellX"},
            {CellWidthRole, "cellWidth"}, {TitleRole, "title"},  {StartRole, "start"},
            {AiringRole, "airing"},     {PastRole, "past"},     {ProgressRole, "progress"}};
}

void GuideRowCells::setState(EpgGuideScreenState* s)
{
    if (s == _state)
        return;
    // The old connection goes first, so a state that has been replaced can no longer trigger a
    // refresh. With a null state no new connection is made, and follow() hides all the slots.
    disconnect(_conn);
    _state = s;
    if (s)
        _conn = connect(s, &EpgGuideScreenState::rowsChanged, this, [this] { follow(false); });
    emit stateChanged();
    follow(true);
}

void GuideRowCells::setRow(int r)
{
    if (r == _row)
        return;
    _row = r;
    emit rowChanged();
    follow(true);
}

void GuideRowCells::setInView(bool v)
{
    if (v == _inView)
        return;
    _inView = v;
    emit inViewChanged();
    // A stale row is brought up to date the moment it comes into view rather than at its queued
    // turn. That turn then finds nothing stale and builds ahead instead.
    if (v && _stale)
        refresh(_staleRow);
}

// Without a state there is no queue to wait in, so the refresh runs directly. _staleRow is
// accumulated: a row change followed by a plain data change while out of view must still discard
// the old programme indices.
void GuideRowCells::follow(bool rowChanged)
{
    if (_inView || !_state) {
        refresh(rowChanged || _staleRow);
        return;
    }
    _stale = true;
    _staleRow = _staleRow || rowChanged;
    queueCatchUp();
}

// Does one piece of work per turn, so building ahead does not share a frame with a refresh;
// refresh() queues another turn if programmes are still lacking.
void GuideRowCells::catchUp()
{
    if (_stale)
        refresh(_staleRow);
    else
        buildAhead();
}

void GuideRowCells::setFocusProg(int p)
{
    if (p == _focusProg)
        return;
    _focusProg = p;
    emit focusChanged();
}

// Gives -1 when no programme is focused or when its slot is hidden. focusX() and focusWidth() then
// return 0.
int GuideRowCells::focusSlot() const
{
    if (_focusProg < 0)
        return -1;
    for (size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i].used && _slots[i].view.cell.prog == _focusProg)
            return int(i);
    return -1;
}

double GuideRowCells::focusX() const
{
    const int s = focusSlot();
    return s < 0 ? 0 : _slots[size_t(s)].view.cell.x;
}

double GuideRowCells::focusWidth() const
{
    const int s = focusSlot();
    return s < 0 ? 0 : _slots[size_t(s)].view.cell.width;
}

std::vector<int> GuideRowCells::slotProgs() const
{
    std::vector<int> out;
    out.reserve(_slots.size());
    for (const Slot& s : _slots)
        out.push_back(s.used ? s.view.cell.prog : -1);
    return out;
}

// Compares what the view can see. A change in holds alone yields no roles, so apply() stores it
// silently.
QList<int> GuideRowCells::changedRoles(const Slot& was, const Slot& now)
{
    const GuideCellView &a = was.view, &b = now.view;
    QList<int> roles;
    if (was.used != now.used)
        roles << UsedRole;
    if (a.cell.prog != b.cell.prog)
        roles << ProgRole;
    if (a.cell.x != b.cell.x)
        roles << CellXRole;
    if (a.cell.width != b.cell.width)
        roles << CellWidthRole;
    if (a.title != b.title)
        roles << TitleRole;
    if (a.start != b.start)
        roles << StartRole;
    if (a.cell.airing != b.cell.airing)
        roles << AiringRole;
    if (a.cell.past != b.cell.past)
        roles << PastRole;
    if (a.cell.progress != b.cell.progress)
        roles << ProgressRole;
    return roles;
}

void GuideRowCells::apply(size_t i, const Slot& next)
{
    const QList<int> roles = changedRoles(_slots[i], next);
    _slots[i] = next;
    if (!roles.isEmpty())
        emit dataChanged(index(int(i)), index(int(i)), roles);
}

// Say slots hold 3, 4, 5 and the view moves to 4, 5, 6 with 3 to 7 near it. 4 and 5 keep their
// slots, 6 finds no free one and takes over the slot of 3, and catchUp() is queued because 3 and 7
// now have none. buildAhead() adds those two hidden, so a move on to 7 just reveals a slot.
void GuideRowCells::refresh(bool rowChanged)
{
    _stale = false;
    _staleRow = false;
    const bool live = _state && _row >= 0;
    const QList<GuideCellView> cells = live ? _state->cellViews(_row) : QList<GuideCellView>{};
    // The programmes a hidden slot may keep: those the row builds ahead.
    std::vector<int> ahead;
    // This list is searched below with binary_search and includes, and is not sorted here, so
    // cellViewsAround() must give programme indices in ascending order.
    if (live)
        for (const GuideCellView& v : _state->cellViewsAround(_row))
            ahead.push_back(v.cell.prog);

    // Where each programme's texts are now; a new row keeps nothing, since
    // a programme index names another programme there.
    if (rowChanged)
        for (Slot& s : _slots)
            s.holds = -1;
    const QHash<int, size_t> slotOf = slotsByProgramme();

    // The new layout is worked out on a copy, as apply() needs the old slot beside the new one to
    // tell which roles differ.
    std::vector<Slot> next(_slots);
    std::vector<bool> taken(_slots.size(), false);
    std::vector<const GuideCellView*> homeless;
    for (const GuideCellView& v : cells) {
        const auto it = slotOf.constFind(v.cell.prog);
        if (it != slotOf.cend()) {
            next[*it] = Slot{true, v, v.cell.prog};
            taken[*it] = true;
        } else {
            homeless.push_back(&v);
        }
    }
    // A slot that leaves the view keeps its texts, hidden: it stays built
    // ahead while its programme is near the view, and is free otherwise.
    for (size_t i = 0; i < next.size(); ++i)
        if (!taken[i]) {
            next[i].used = false;
            if (next[i].holds >= 0 && !std::binary_search(ahead.begin(), ahead.end(), next[i].holds))
                next[i].holds = -1;
        }
    // A programme coming into view takes a free slot, else one built ahead
    // for another programme, else a new one.
    std::vector<size_t> order;
    // Free slots come first in the order, so programmes built ahead are overwritten just when
    // those run out.
    for (size_t i = 0; i < next.size(); ++i)
        if (!taken[i] && next[i].holds < 0)
            order.push_back(i);
    for (size_t i = 0; i < next.size(); ++i)
        if (!taken[i] && next[i].holds >= 0)
            order.push_back(i);
    size_t o = 0;
    for (const GuideCellView* v : homeless) {
        if (o < order.size()) {
            next[order[o]] = Slot{true, *v, v->cell.prog};
            taken[order[o++]] = true;
        } else {
            next.push_back(Slot{true, *v, v->cell.prog});
            taken.push_back(true);
        }
    }

    // Taken before the slots change. The focused programme can keep its slot and still move or
    // change width, so all three values are compared afterwards.
    const int oldFocusSlot = focusSlot();
    const double oldFx = focusX(), oldFw = focusWidth();
    const size_t old = _slots.size();
    // Each changed slot names the roles that changed, so a cell that only
    // moves (the view went on) re-evaluates its place and nothing else.
    for (size_t i = 0; i < old; ++i)
        apply(i, next[i]);
    if (next.size() > old) {
        beginInsertRows(QModelIndex(), int(old), int(next.size()) - 1);
        _slots.insert(_slots.end(), next.begin() + qsizetype(old), next.end());
        endInsertRows();
    }
    if (int(cells.size()) != _shown) {
        _shown = int(cells.size());
        emit shownChanged();
    }
    if (focusSlot() != oldFocusSlot || focusX() != oldFx || focusWidth() != oldFw)
        emit focusChanged();

    std::vector<int> held;
    for (const Slot& s : _slots)
        if (s.holds >= 0)
            held.push_back(s.holds);
    std::sort(held.begin(), held.end());
    // Another turn is queued just when a nearby programme has no slot. A row without a state or
    // index has an empty ahead list and never gets here, so _state is set when queueCatchUp() uses
    // it.
    if (!std::includes(held.begin(), held.end(), ahead.begin(), ahead.end()))
        queueCatchUp();
}

QHash<int, size_t> GuideRowCells::slotsByProgramme() const
{
    QHash<int, size_t> slotOf;
    for (size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i].holds >= 0)
            slotOf.insert(_slots[i].holds, i);
    return slotOf;
}

void GuideRowCells::queueCatchUp()
{
    // The state drops the piece once this model is gone.
    _state->queueAfterFrame(this, [this] { catchUp(); });
}

void GuideRowCells::buildAhead()
{
    if (!_state || _row < 0)
        return;
    const QHash<int, size_t> slotOf = slotsByProgramme();
    size_t free = 0;
    std::vector<Slot> added;
    for (const GuideCellView& v : _state->cellViewsAround(_row)) {
        // A programme already held is left as it is, even if its place has changed since;
        // refresh() writes the whole view anew when it is shown.
        if (slotOf.contains(v.cell.prog))
            continue;
        // Slots in use or already holding a programme are passed over. The index just moves
        // forward, since a slot filled below holds a programme from then on.
        while (free < _slots.size() && (_slots[free].used || _slots[free].holds >= 0))
            ++free;
        const Slot hidden{false, v, v.cell.prog};
        if (free < _slots.size())
            apply(free, hidden);
        else
            added.push_back(hidden);
    }
    // New slots are gathered and inserted as one block, so the view gets a single insertion and
    // _slots keeps its size during the loop above.
    if (!added.empty()) {
        beginInsertRows(QModelIndex(), int(_slots.size()), int(_slots.size() + added.size()) - 1);
        _slots.insert(_slots.end(), added.begin(), added.end());
        endInsertRows();
    }
}
