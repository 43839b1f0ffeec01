/*
 * Shows a modal sheet for one playlist and turns the row the user picks into an awaited result.
 * show() pushes the route built by makeRoute() and waits; a row goes through choose() and the Back
 * key through handleKey(), and both end in close(), which pops the route with the value show()
 * then reads.
 */
#include "widgets/playlists/playlist_action_sheet.h"

#include "l10n/l10n_qml.h"
#include "widgets/guarded_dialog_route.h"
#include "widgets/playlists/playlist_card.h"

PlaylistActionSheet::PlaylistActionSheet(QObject* parent) : QObject(parent) {}

PlaylistActionSheet::PlaylistActionSheet(QString title, QList<int> actions, QObject* parent)
    : QObject(parent), _title(std::move(title)), _actions(std::move(actions))
{
}

Route* PlaylistActionSheet::makeRoute(QString title, QList<int> actions)
{
    auto* sheet = new PlaylistActionSheet(std::move(title), std::move(actions));
    auto* route = new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/widgets/playlists/PlaylistActionSheet.qml")),
                                         {{QStringLiteral("sheet"), QVariant::fromValue<QObject*>(sheet)}},
                                         QColor(0, 0, 0, 0xB3));
    // The route owns the sheet, so both go together; the sheet's own link back is a QPointer,
    // which turns null once the route is destroyed.
    sheet->setParent(route);
    sheet->attach(route);
    return route;
}

QCoro::Task<std::optional<int>> PlaylistActionSheet::show(QString title, QList<int> actions)
{
    Route* route = makeRoute(std::move(title), std::move(actions));
    auto pushed = Navigator::root().push(route);
    const QVariant v = co_await pushed;
    // Back pops with an invalid QVariant, so the type decides, not the value: switchTo is 0 and
    // must not be taken for no choice.
    if (v.typeId() != QMetaType::Int)
        co_return std::nullopt;
    co_return v.toInt();
}

QString PlaylistActionSheet::initial() const
{
    return PlaylistMonogram::initialOf(_title);
}

void PlaylistActionSheet::setTitle(const QString& t)
{
    if (t == _title)
        return;
    _title = t;
    emit changed();
}

void PlaylistActionSheet::setActions(const QList<int>& a)
{
    if (a == _actions)
        return;
    _actions = a;
    emit changed();
}

QVariantList PlaylistActionSheet::rows() const
{
    const AppLocalizations& l = L10nQml::instance().strings();
    QVariantList out;
    for (int a : _actions) {
        // Each value other than switchTo takes the reload key, label and icon, so a further Act
        // needs its own case here.
        const bool sw = a == switchTo;
        out.append(QVariantMap{{QStringLiteral("act"), a},
                               {QStringLiteral("key"), sw ? QStringLiteral("playlist-sheet-switchTo") : QStringLiteral("playlist-sheet-reload")},
                               {QStringLiteral("label"), sw ? l.playlistSwitchTo() : l.playlistReload()},
                               {QStringLiteral("icon"), sw ? QStringLiteral("\u21C4") : QStringLiteral("\u21BB")}});
    }
    return out;
}

void PlaylistActionSheet::close(const QVariant& result)
{
    if (_closed || !_route || !_route->navigator())
        return;
    // _closed is set only after a successful pop: later calls then do nothing, while a refused pop
    // leaves the sheet able to close on another try.
    if (_route->navigator()->popRoute(_route, result))
        _closed = true;
}

void PlaylistActionSheet::choose(int act)
{
    if (_actions.contains(act))
        close(act);
}

bool PlaylistActionSheet::handleKey(const TvKeyEvent& e)
{
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    if (tvIsBackKey(e.logicalKey)) {
        if (e.isDown())
            close(QVariant());
        // Back counts as handled even when this event does not close the sheet.
        return true;
    }
    return false;
}

bool PlaylistActionSheet::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

bool PlaylistActionSheet::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    // Qt sends auto-repeat releases while a key is still held, so they never reach handleKey();
    // those of Back are still claimed.
    if (autoRepeat)
        return tvIsBackKey(key);
    return handleKey(TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode));
}
