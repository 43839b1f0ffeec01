#pragma once

// The one item-options menu of the app: Play, optionally Details, a remove
// (or add) entry and Cancel, under a header with the item's shown name.
// The library, the browser's movies and the other item screens open it
// with their own header and remove entry; it only answers the choice and
// the caller acts on it. The view is LibraryOptionsDialog.qml.
//
// Entries act on key-down and ignore the repeats of a held OK, so the OK
// that opened the menu by being held cannot choose anything; Cancel has
// the focus first. Back or Escape closes it with no choice at once, and
// their key-up is swallowed so it does not reach the screen below.

#include "design/olvo_tokens.h"
#include "models/channel.h"
#include "utils/tv_remote_keys.h"
#include "widgets/activation_repeat_tail.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class Navigator;
class Route;

enum class LibraryOption { play = 0, details = 1, remove = 2 };

// How the caller dresses the menu. Unset label and colour take the
// defaults: "Remove from favorites" in red.
struct LibraryOptionsParams {
    QString headerIcon = QStringLiteral("\u2665");
    OlvoTone headerTone = OlvoTone::danger;
    std::optional<QColor> removeColor;
    QString removeIcon = QStringLiteral("\U0001F5D1");
    std::optional<QString> removeLabel;
    bool showDetails = false;
    // A menu whose entry adds or removes a favourite (`favouriteOptions`):
    // the item's state now, and what tells of a change of the favourites
    // (`favouritesSignal` of `favourites`); the entry follows it while the
    // menu is open.
    std::function<bool()> isFavourite;
    QPointer<QObject> favourites;
    QByteArray favouritesSignal;
};

class LibraryOptionsDialog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LibraryOptionsController)
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString headerIcon READ headerIcon CONSTANT FINAL)
    Q_PROPERTY(QString headerTone READ headerTone NOTIFY favouriteChanged FINAL)
    Q_PROPERTY(QString removeIcon READ removeIcon NOTIFY favouriteChanged FINAL)
    Q_PROPERTY(QString removeLabel READ removeLabel NOTIFY favouriteChanged FINAL)
    Q_PROPERTY(QColor removeColor READ removeColor NOTIFY favouriteChanged FINAL)
    Q_PROPERTY(bool showDetails READ showDetails CONSTANT FINAL)
    // The entries top to bottom as option numbers (-1 Cancel).
    Q_PROPERTY(QList<int> entries READ entries CONSTANT FINAL)
public:
    static constexpr int kCancel = -1;
    static constexpr double kMaxWidth = 420;

    explicit LibraryOptionsDialog(QObject* parent = nullptr);
    LibraryOptionsDialog(Channel item, LibraryOptionsParams params, QObject* parent = nullptr);

    // A guarded dialog route showing this menu (the route owns it).
    static Route* makeRoute(Channel item, LibraryOptionsParams params);
    // The name the header shows: the cleaned name of a channel or radio,
    // the title with its year of anything else.
    static QString shownName(const Channel& item);

    QString title() const { return shownName(_item); }
    QString headerIcon() const { return _p.headerIcon; }
    QString headerTone() const;
    QString removeIcon() const { return _p.removeIcon; }
    QString removeLabel() const;
    QColor removeColor() const { return _p.removeColor.value_or(olvoToneColor(OlvoTone::danger, QColor())); }
    bool showDetails() const { return _p.showDetails; }
    QList<int> entries() const;
    const Channel& item() const { return _item; }

    // An entry chose (an option number, or -1 for Cancel).
    Q_INVOKABLE void choose(int option);
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);
    void attach(Route* route) { _route = route; }
    bool closed() const { return _closed; }

signals:
    // The item became a favourite or stopped being one: the entry's look.
    void favouriteChanged();

private:
    void close(const QVariant& result);
    Q_SLOT void followFavourite();
    Channel _item;
    LibraryOptionsParams _p;
    QPointer<Route> _route;
    bool _closed = false;
    ActivationRepeatTail _tail;
};

namespace library_tiles {

// The menu of an item that may be a favourite: its entry removes it
// ("Remove from favorites", a bin, the danger header) or adds it ("Add to
// favorites", a heart outline in the brand accent), as the item is now and
// while the menu is open (`signal` of `favourites` tells of a change).
LibraryOptionsParams favouriteOptions(std::function<bool()> isFavourite, QObject* favourites, const char* signal,
                                      bool showDetails);

// Shows the menu on `navigator` (the root one when none) and answers the
// choice, or none when it was dismissed.
QCoro::Task<std::optional<LibraryOption>> showLibraryOptions(Navigator* navigator, Channel item,
                                                             LibraryOptionsParams params = {});

} // namespace library_tiles
