/*
 * Runs the item-options menu from the caller's request to the caller's answer.
 * `showLibraryOptions` pushes the route that `makeRoute` builds and waits on it; the view reports
 * to `choose` or the key handlers, and `close` pops the route with an option number or an invalid
 * QVariant. The waiting coroutine turns that value back into a `LibraryOption` or none. Meanwhile
 * a favourites signal can redress the remove entry, whose look lives in the dialog's copy of the
 * params.
 */
#include "widgets/library_tiles.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "services/display_title.h"
#include "models/text_sanitizer.h"
#include "widgets/guarded_dialog_route.h"


// Lets QML create the element by itself; with the default params its entries are 0, 2 and -1.
LibraryOptionsDialog::LibraryOptionsDialog(QObject* parent) : LibraryOptionsDialog(Channel{}, {}, parent) {}

namespace {

// The entry and header of a favourite's menu as the item is now.
void dressFavourite(LibraryOptionsParams& p, bool favourite)
{
    const AppLocalizations& l = L10nQml::instance().strings();
    p.removeLabel = l.text(favourite ? "removeFromFavorites" : "addToFavorites");
    p.removeIcon = favourite ? QStringLiteral("\U0001F5D1") : QStringLiteral("\u2661");
    // Only the add look stores a colour: an empty one makes `removeColor()` fall back to the
    // danger tone.
    p.removeColor = favourite ? std::nullopt : std::optional<QColor>(ThemeTokens::instance().brandAccent());
    p.headerTone = favourite ? OlvoTone::danger : OlvoTone::brand;
}

} // namespace

LibraryOptionsDialog::LibraryOptionsDialog(Channel item, LibraryOptionsParams params, QObject* parent)
    : QObject(parent), _item(std::move(item)), _p(std::move(params))
{
    // The signal is connected by its text, so `favouritesSignal` must be in the form that
    // `SIGNAL()` produces.
    if (_p.isFavourite && _p.favourites && !_p.favouritesSignal.isEmpty())
        connect(_p.favourites, _p.favouritesSignal.constData(), this, SLOT(followFavourite()));
}

void LibraryOptionsDialog::followFavourite()
{
    if (!_p.isFavourite)
        return;
    // The label stands for the whole look, as each state has its own text key. A signal about some
    // other item leaves it unchanged, and nothing is emitted.
    const std::optional<QString> before = _p.removeLabel;
    dressFavourite(_p, _p.isFavourite());
    if (_p.removeLabel != before)
        emit favouriteChanged();
}

Route* LibraryOptionsDialog::makeRoute(Channel item, LibraryOptionsParams params)
{
    auto* dialog = new LibraryOptionsDialog(std::move(item), std::move(params));
    auto* route = new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/widgets/LibraryOptionsDialog.qml")),
                                         {{QStringLiteral("dialog"), QVariant::fromValue<QObject*>(dialog)}});
    // The dialog starts without a parent because the route's constructor already needs its
    // pointer. From here it is destroyed with the route, and `close` can reach the route to pop
    // it.
    dialog->setParent(route);
    dialog->attach(route);
    return route;
}

QString LibraryOptionsDialog::shownName(const Channel& item)
{
    const QString clean = TextSanitizer::clean(item.name);
    if (item.isLiveOrRadio())
        return clean;
    return DisplayTitle::of(clean, item.typeLower()).lineWithYear();
}

QString LibraryOptionsDialog::headerTone() const
{
    // Cuts the prefix off the tone's text: `sizeof` counts the closing NUL, so 10 - 1 = 9
    // characters go and "OlvoTone.danger" becomes "danger".
    return olvoToneText(_p.headerTone).mid(int(sizeof("OlvoTone.")) - 1);
}

QString LibraryOptionsDialog::removeLabel() const
{
    if (_p.removeLabel)
        return *_p.removeLabel;
    return L10nQml::instance().strings().text("removeFromFavorites");
}

QList<int> LibraryOptionsDialog::entries() const
{
    QList<int> out{int(LibraryOption::play)};
    if (_p.showDetails)
        out.append(int(LibraryOption::details));
    out.append(int(LibraryOption::remove));
    out.append(kCancel);
    return out;
}

void LibraryOptionsDialog::choose(int option)
{
    if (_tail.inTail())
        return; // the held OK's repeat, not a choice
    // Details counts only while its entry is shown: `choose(1)` without it dismisses the menu, as
    // -1 does.
    if (option == int(LibraryOption::play) || option == int(LibraryOption::remove) ||
        (option == int(LibraryOption::details) && _p.showDetails))
        close(option);
    else
        close(QVariant());
}

void LibraryOptionsDialog::close(const QVariant& result)
{
    if (_closed || !_route || !_route->navigator())
        return;
    // Set only after a successful pop, so a refused one leaves the menu able to close later.
    if (_route->navigator()->popRoute(_route, result))
        _closed = true;
}

bool LibraryOptionsDialog::handleKey(const TvKeyEvent& e)
{
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    // Repeats and releases of Back are consumed as well, but only the key-down closes.
    if (tvIsBackKey(e.logicalKey)) {
        if (e.isDown())
            close(QVariant());
        return true;
    }
    return false;
}

bool LibraryOptionsDialog::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

bool LibraryOptionsDialog::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    _tail.released(key);
    // A release marked as auto-repeat does not mean the key is up, so it never becomes an Up
    // event.
    if (autoRepeat)
        return tvIsBackKey(key);
    return handleKey(TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode));
}

namespace library_tiles {

LibraryOptionsParams favouriteOptions(std::function<bool()> isFavourite, QObject* favourites, const char* signal,
                                      bool showDetails)
{
    LibraryOptionsParams p;
    p.showDetails = showDetails;
    // The state is asked before the function is moved into the params on the next line. An empty
    // function gives the add look.
    dressFavourite(p, isFavourite && isFavourite());
    p.isFavourite = std::move(isFavourite);
    p.favourites = favourites;
    p.favouritesSignal = signal ? QByteArray(signal) : QByteArray();
    return p;
}

QCoro::Task<std::optional<LibraryOption>> showLibraryOptions(Navigator* navigator, Channel item,
                                                             LibraryOptionsParams params)
{
    Navigator* nav = navigator ? navigator : &Navigator::root();
    Route* route = LibraryOptionsDialog::makeRoute(std::move(item), std::move(params));
    auto pushed = nav->push(route);
    const QVariant result = co_await pushed;
    // A dismissal arrives as an invalid QVariant, which is not an Int and so gives none.
    if (result.typeId() != QMetaType::Int)
        co_return std::nullopt;
    const int v = result.toInt();
    if (v < int(LibraryOption::play) || v > int(LibraryOption::remove))
        co_return std::nullopt;
    co_return LibraryOption(v);
}

} // namespace library_tiles
