/*
 * Asks a question on a guarded route and hands the answer back to a waiting coroutine.
 * showSyncChoice builds the dialog, registers a callback that stores the answer, pushes the route
 * and reads the stored answer once the push completes. Card activations and Back both end in
 * close, which reports the answer first and pops the route second. The merge question is a thin
 * layer on top that packs its enum into the card values and unpacks it from the answer.
 */
#include "widgets/sync_choice_dialog.h"

#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "utils/clock.h"
#include "widgets/guarded_dialog_route.h"

// The focus index is forced into the list: with three choices 5 becomes 2, and with an empty list
// it is 0. The opening time comes from the monotonic clock, so a change of the wall clock cannot
// arm the dialog early or late.
SyncChoiceDialog::SyncChoiceDialog(QList<SyncChoice> choices, int focusIndex, QString icon, QString title, QString body,
                                   Clock* clock, QObject* parent)
    : QObject(parent),
      _choices(std::move(choices)),
      _focusIndex(std::clamp(focusIndex, 0, std::max(0, int(_choices.size()) - 1))),
      _icon(std::move(icon)),
      _title(std::move(title)),
      _body(std::move(body)),
      _clock(clock ? clock : &Clock::instance()),
      _openedMs(_clock->monotonicMs())
{
    logWhenArmed(this, kArmMs, "choice");
}

Route* SyncChoiceDialog::makeRoute(SyncChoiceDialog* dialog)
{
    auto* route = new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/widgets/SyncChoiceDialog.qml")),
                                         {{QStringLiteral("dialog"), QVariant::fromValue<QObject*>(dialog)}},
                                         QColor(0, 0, 0, 179));
    // The route becomes the dialog's parent, so deleting the route deletes the dialog too. The
    // dialog points back to it through a QPointer, which turns null when the route goes.
    dialog->setParent(route);
    dialog->attach(route);
    return route;
}

QVariantList SyncChoiceDialog::choices() const
{
    QVariantList out;
    for (const SyncChoice& c : _choices) {
        out << QVariantMap{{QStringLiteral("label"), c.label},
                           {QStringLiteral("icon"), c.icon},
                           {QStringLiteral("key"), c.cardKey},
                           {QStringLiteral("hasColor"), c.color.has_value()},
                           {QStringLiteral("color"), c.color.value_or(QColor())}};
    }
    return out;
}

bool SyncChoiceDialog::armed() const { return _clock->monotonicMs() - _openedMs >= kArmMs; }

void SyncChoiceDialog::activate(int index)
{
    if (!armed() || index < 0 || index >= _choices.size())
        return;
    const QVariant v = _choices[index].value;
    // A choice with an invalid value closes with none, which the caller cannot tell apart from
    // Back.
    close(v.isValid() ? std::optional<QVariant>(v) : std::nullopt);
}

void SyncChoiceDialog::close(std::optional<QVariant> value)
{
    if (_closed)
        return;
    // The flag is set before the callback, so a close triggered from inside it returns at once.
    // The callback runs before the pop because the pop is what lets the waiting coroutine go on
    // and read the answer.
    _closed = true;
    if (_onClose)
        _onClose(value);
    if (_route && _route->navigator())
        _route->navigator()->popRoute(_route, value ? *value : QVariant());
}

bool SyncChoiceDialog::handleKey(const TvKeyEvent& e)
{
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    if (!tvIsBackKey(e.logicalKey))
        return false;
    // Back does not wait for arming. Its repeats and releases are consumed as well but close
    // nothing.
    if (e.isDown())
        close(std::nullopt);
    return true;
}

bool SyncChoiceDialog::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

bool SyncChoiceDialog::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    // A held key can report releases marked as auto-repeat. They are not the real release, so they
    // skip handleKey, and just those of Back are consumed.
    if (autoRepeat)
        return tvIsBackKey(key);
    return handleKey(TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode));
}

QCoro::Task<std::optional<QVariant>> showSyncChoice(QList<SyncChoice> choices, int focusIndex, QString icon,
                                                    QString title, QString body)
{
    auto* dialog = new SyncChoiceDialog(std::move(choices), focusIndex, std::move(icon), std::move(title), std::move(body));
    // The callback and the coroutine share ownership of the answer, so it outlives the dialog. If
    // the route completes without close having run, it still holds none.
    auto answer = std::make_shared<std::optional<QVariant>>();
    dialog->setOnClose([answer](std::optional<QVariant> v) { *answer = std::move(v); });
    Route* route = SyncChoiceDialog::makeRoute(dialog);
    auto pushed = Navigator::root().push(route);
    co_await pushed;
    std::optional<QVariant> copy = *answer;
    co_return copy;
}

QList<SyncChoice> quickPairMergeChoices()
{
    const AppLocalizations& l = L10nQml::instance().strings();
    QList<SyncChoice> out;
    out << SyncChoice{QVariant(int(MergeChoice::merge)), QStringLiteral("\u21C4"), l.text("quickPairMergeYes"),
                      std::nullopt, QStringLiteral("quickpair-merge-yes")};
    out << SyncChoice{QVariant(int(MergeChoice::sharedOnly)), QStringLiteral("\u2601"), l.text("quickPairMergeNo"),
                      QColor(0xFF, 0x3B, 0x3B), QStringLiteral("quickpair-merge-no")};
    // The invalid value makes this card a plain dismissal, so showQuickPairMerge returns none for
    // it.
    out << SyncChoice{QVariant(), QStringLiteral("\u2715"), l.text("cancel"), std::nullopt,
                      QStringLiteral("quickpair-merge-cancel")};
    return out;
}

QCoro::Task<std::optional<MergeChoice>> showQuickPairMerge()
{
    const AppLocalizations& l = L10nQml::instance().strings();
    auto ask = showSyncChoice(quickPairMergeChoices(), 0, QStringLiteral("\u21C4"), l.text("quickPairMergeTitle"),
                              l.text("quickPairMergeBody"));
    const std::optional<QVariant> v = co_await ask;
    if (!v)
        co_return std::nullopt;
    co_return MergeChoice(v->toInt());
}
