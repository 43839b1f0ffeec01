#pragma once

// Arrow keys across the phone browser's left panel, content pane and
// section rail. Focusable nodes are the visible descendants of `root` that
// take focus on tab; each tells its column through the `navZone` property
// (1 panel, 2 pane, 3 rail) and the panel's nodes also `navBack`,
// `navSheet` and `navSelected`; the rail's buttons are found by name
// (`PhoneNotchRail::nodeOf`) for the section in `railCurrent`. A node marked
// `navTextEntry` (a search field) handles its own keys and leaves by `move`.
// OK activates the focused node, the menu key holds it (a long press). The choice of
// target is `PhoneLeftNavPolicy`'s over the nodes' window rectangles.

#include "navigation/key_router.h"
#include "widgets/phone_browser/phone_category_panel.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class PhoneLeftNav : public QObject, public KeyHandler {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* root READ root WRITE setRoot NOTIFY changed FINAL)
    Q_PROPERTY(bool rtl READ rtl WRITE setRtl NOTIFY changed FINAL)
    // -1 no rail, 0 at the left edge, 1 at the right edge.
    Q_PROPERTY(int railSide READ railSide WRITE setRailSide NOTIFY changed FINAL)
    // The rail button of this section takes focus toward the rail
    // (a `PhoneRailTarget`; -1 none).
    Q_PROPERTY(int railCurrent READ railCurrent WRITE setRailCurrent NOTIFY changed FINAL)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed FINAL)
    // The list area: "first in list" looks only at the pane's nodes inside
    // it (and inside its box). Unset: every pane node.
    Q_PROPERTY(QQuickItem* list READ list WRITE setList NOTIFY changed FINAL)
public:
    explicit PhoneLeftNav(QObject* parent = nullptr);
    ~PhoneLeftNav() override;

    QQuickItem* root() const { return _root; }
    void setRoot(QQuickItem* root);
    bool rtl() const { return _rtl; }
    void setRtl(bool rtl);
    int railSide() const { return _railSide; }
    void setRailSide(int side);
    int railCurrent() const { return _railCurrent; }
    void setRailCurrent(int target);
    bool active() const { return _active; }
    void setActive(bool active);
    QQuickItem* list() const { return _list; }
    void setList(QQuickItem* list);

    // One arrow move from the focused node (0 left, 1 right, 2 up, 3 down);
    // true when the policy used it.
    Q_INVOKABLE bool move(int direction);
    Q_INVOKABLE bool focusFirstInList();
    Q_INVOKABLE bool focusRail();
    Q_INVOKABLE bool focusSelectedRow();
    Q_INVOKABLE bool focusSheet();
    // The node that holds the focus (or an item inside it), or null.
    Q_INVOKABLE QQuickItem* focusedNode() const;

    bool handleKey(const TvKeyEvent& e) override;

signals:
    void changed();
    // Asks the panel to scroll its selected row into view (it may not be
    // built while far away).
    void revealSelectedRequested();

private:
    QList<QQuickItem*> nodes() const;
    static PhoneNavNode nodeOf(QQuickItem* item);
    QQuickItem* firstWith(const char* flag) const;
    bool give(QQuickItem* item);

    QPointer<QQuickItem> _root;
    QPointer<QQuickItem> _list;
    bool _rtl = false;
    int _railSide = -1;
    int _railCurrent = -1;
    bool _active = false;
};
