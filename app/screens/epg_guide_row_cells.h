#pragma once

// The programme cells of one grid row as a list model for the row's
// Repeater. The model is a pool of slots: a programme that stays in view
// keeps its slot (and so its item and its texts) while the view moves, one
// that comes into view takes a freed slot, and the pool only grows; a slot
// without a programme in view is hidden. Once the pool is big enough,
// neither a move of the view nor a row item reused for another row creates
// or destroys cell items.
//
// After a frame the row also builds, hidden, the cells of the programmes
// within a span on either side of the view, so that when the view moves on
// by up to a span its cells come into view with their texts laid out and
// only take their places (a cell cut by the view's edge lays out its title
// again for its width).

#include "screens/epg_guide_screen.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

class GuideRowCells : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(EpgGuideScreenState* state READ state WRITE setState NOTIFY stateChanged FINAL)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY rowChanged FINAL)
    // Cells placed now (the row shows its no-information text at 0).
    Q_PROPERTY(int shown READ shown NOTIFY shownChanged FINAL)
    // The programme whose cell the glow surrounds, and that cell's place.
    Q_PROPERTY(int focusProg READ focusProg WRITE setFocusProg NOTIFY focusChanged FINAL)
    Q_PROPERTY(bool hasFocusCell READ hasFocusCell NOTIFY focusChanged FINAL)
    Q_PROPERTY(double focusX READ focusX NOTIFY focusChanged FINAL)
    Q_PROPERTY(double focusWidth READ focusWidth NOTIFY focusChanged FINAL)
    // Whether the row lies in the list's viewport. A row out of it (in the
    // list's cache or its pool) follows a move of the view or a new row
    // after the frame, and at once when it comes into view.
    Q_PROPERTY(bool inView READ inView WRITE setInView NOTIFY inViewChanged FINAL)
public:
    // ProgRole is the programme the slot's item was last given: a hidden
    // slot keeps it, so hiding a cell (or showing one built ahead) changes
    // `used` and its place, not the item's programme and what hangs on it.
    enum Role { UsedRole = Qt::UserRole + 1, ProgRole, CellXRole, CellWidthRole, TitleRole, StartRole, AiringRole, PastRole, ProgressRole };

    explicit GuideRowCells(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    EpgGuideScreenState* state() const { return _state; }
    void setState(EpgGuideScreenState* s);
    int row() const { return _row; }
    void setRow(int r);
    int shown() const { return _shown; }
    int focusProg() const { return _focusProg; }
    void setFocusProg(int p);
    bool inView() const { return _inView; }
    void setInView(bool v);
    bool hasFocusCell() const { return focusSlot() >= 0; }
    double focusX() const;
    double focusWidth() const;

    // The programme in each slot (-1: a free slot).
    std::vector<int> slotProgs() const;

signals:
    void stateChanged();
    void rowChanged();
    void shownChanged();
    void focusChanged();
    void inViewChanged();

private:
    struct Slot {
        bool used = false; // shown: the cell of a programme in view
        GuideCellView view; // what the slot's item holds, kept while hidden
        int holds = -1;     // the programme whose texts the item has; -1: free
    };
    void refresh(bool rowChanged);
    // Refreshes now in view, else after the frame.
    void follow(bool rowChanged);
    void catchUp();
    // Catches up after the next frame (one piece per row: queued again, it
    // replaces the one waiting).
    void queueCatchUp();
    void buildAhead();
    void apply(size_t i, const Slot& next);
    // The slot whose item holds each programme's texts.
    QHash<int, size_t> slotsByProgramme() const;
    static QList<int> changedRoles(const Slot& was, const Slot& now);
    int focusSlot() const;

    QPointer<EpgGuideScreenState> _state;
    QMetaObject::Connection _conn;
    int _row = -1;
    int _shown = 0;
    int _focusProg = -1;
    bool _inView = true;
    bool _stale = false;
    bool _staleRow = false;
    std::vector<Slot> _slots;
};
