#include "screens/epg_guide_row_cells.h"

#include <QHash>

GuideRowCells::GuideRowCells(QObject* parent) : QAbstractListModel(parent) {}

int GuideRowCells::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_slots.size()); }

QVariant GuideRowCells::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(_slots.size()))
        return {};
    const Slot& s = _slots[size_t(index.row())];
    switch (role) {
    case UsedRole: return s.used;
    case ProgRole: return s.used ? s.view.cell.prog : -1;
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
    disconnect(_conn);
    _state = s;
    if (s)
        _conn = connect(s, &EpgGuideScreenState::rowsChanged, this, [this] { refresh(false); });
    emit stateChanged();
    refresh(true);
}

void GuideRowCells::setRow(int r)
{
    if (r == _row)
        return;
    _row = r;
    emit rowChanged();
    refresh(true);
}

void GuideRowCells::setFocusProg(int p)
{
    if (p == _focusProg)
        return;
    _focusProg = p;
    emit focusChanged();
}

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

QList<int> GuideRowCells::changedRoles(const Slot& was, const Slot& now)
{
    const GuideCellView &a = was.view, &b = now.view;
    QList<int> roles;
    if (was.used != now.used)
        roles << UsedRole;
    if (was.used != now.used || a.cell.prog != b.cell.prog)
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

void GuideRowCells::refresh(bool rowChanged)
{
    const QList<GuideCellView> cells = _state && _row >= 0 ? _state->cellViews(_row) : QList<GuideCellView>{};

    // Where each programme sits now; a new row keeps nothing, since a
    // programme index names another programme there.
    QHash<int, size_t> slotOf;
    if (!rowChanged)
        for (size_t i = 0; i < _slots.size(); ++i)
            if (_slots[i].used)
                slotOf.insert(_slots[i].view.cell.prog, i);

    std::vector<Slot> next(_slots.size());
    std::vector<bool> taken(_slots.size(), false);
    std::vector<const GuideCellView*> homeless;
    for (const GuideCellView& v : cells) {
        const auto it = slotOf.constFind(v.cell.prog);
        if (it != slotOf.cend()) {
            next[*it] = Slot{true, v};
            taken[*it] = true;
        } else {
            homeless.push_back(&v);
        }
    }
    size_t free = 0;
    for (const GuideCellView* v : homeless) {
        while (free < taken.size() && taken[free])
            ++free;
        if (free < taken.size()) {
            next[free] = Slot{true, *v};
            taken[free] = true;
        } else {
            next.push_back(Slot{true, *v});
            taken.push_back(true);
        }
    }
    // A freed slot keeps its texts (hidden), so nothing is laid out for it.
    for (size_t i = 0; i < _slots.size(); ++i)
        if (!taken[i]) {
            next[i] = _slots[i];
            next[i].used = false;
        }

    const int oldFocusSlot = focusSlot();
    const double oldFx = focusX(), oldFw = focusWidth();
    const size_t old = _slots.size();
    // Each changed slot names the roles that changed, so a cell that only
    // moves (the view went on) re-evaluates its place and nothing else.
    for (size_t i = 0; i < old; ++i) {
        if (next[i] == _slots[i])
            continue;
        const QList<int> roles = changedRoles(_slots[i], next[i]);
        _slots[i] = next[i];
        emit dataChanged(index(int(i)), index(int(i)), roles);
    }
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
}
