#pragma once

// A focusable tile on which a short OK press activates and a long OK press
// (or the menu key, F10 or Delete) opens a context menu. Attached in QML to
// the tile item; the tile's own OK handling never sees OK while attached.

#include "utils/tv_remote_keys.h"
#include "utils/library_ok_gesture.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

class HoldMenuFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached only")
    QML_ATTACHED(HoldMenuFocus)
    Q_PROPERTY(bool swallowFirstRelease READ swallowFirstRelease WRITE setSwallowFirstRelease NOTIFY changed FINAL)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY changed FINAL)
public:
    explicit HoldMenuFocus(QObject* target = nullptr);
    ~HoldMenuFocus() override;
    static HoldMenuFocus* qmlAttachedProperties(QObject* target) { return new HoldMenuFocus(target); }

    bool swallowFirstRelease() const { return _swallowFirstRelease; }
    // Taken once, like the tile's gesture; later changes only re-arm it.
    void setSwallowFirstRelease(bool v);
    bool menuOpen() const { return _menuOpen; }

    // C++ callers: the menu as a task that ends when the menu closed.
    void setOnMenu(std::function<QCoro::Task<void>()> onMenu) { _onMenu = std::move(onMenu); }
    void setOnActivate(std::function<void()> onActivate) { _onActivate = std::move(onActivate); }

    // Handles one key event; true when it was used.
    bool handleKey(const TvKeyEvent& e);
    // QML opened its menu on `menuRequested` and tells when it closed.
    Q_INVOKABLE void menuClosed();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void changed();
    void activated();
    void menuRequested();
    void menuDone();

private:
    QCoro::Task<void> openMenu();

    QPointer<QObject> _target;
    LibraryOkGesture _gesture;
    bool _swallowFirstRelease = false;
    bool _menuOpen = false;
    bool _closedEarly = false;
    std::function<QCoro::Task<void>()> _onMenu;
    std::function<void()> _onActivate;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    TvKeyEvent _scratch;
};
