/*
 * Keeps the options of one yes/no question and turns a button or key into a single pop of its
 * route, carrying a bool. Button answers go through activate(), which waits for the arming time,
 * while Back goes straight to close(). The setters and a brand change share the one `changed`
 * signal, so each emission refreshes all the bound properties. showOlvoConfirm() builds the route,
 * pushes it and awaits the popped value.
 */
#include "widgets/olvo_confirm_dialog.h"

#include "navigation/navigator.h"
#include "utils/clock.h"
#include "widgets/guarded_dialog_route.h"

OlvoConfirmDialog::OlvoConfirmDialog(QObject* parent) : OlvoConfirmDialog(OlvoConfirmOptions{}, parent) {}

// The arming time counts from construction, not from the moment the view appears.
OlvoConfirmDialog::OlvoConfirmDialog(OlvoConfirmOptions options, QObject* parent)
    : QObject(parent), _o(std::move(options)), _openedMs(Clock::instance().monotonicMs())
{
    // confirmColor() can depend on the brand accent, so without this connection the button would
    // keep the old colour after a brand change.
    connect(&ThemeTokens::instance(), &ThemeTokens::brandChanged, this, &OlvoConfirmDialog::changed);
    logWhenArmed(this, kArmMs, "confirm");
}

Route* OlvoConfirmDialog::makeRoute(OlvoConfirmOptions options)
{
    auto* dialog = new OlvoConfirmDialog(std::move(options));
    // The barrier alpha 0xB3 is 179 of 255, so the black behind the dialog is about 70 percent
    // opaque.
    auto* route = new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/widgets/OlvoConfirmDialog.qml")),
                                         {{QStringLiteral("dialog"), QVariant::fromValue<QObject*>(dialog)}},
                                         QColor(0, 0, 0, kBarrierAlpha));
    dialog->setParent(route);
    dialog->attach(route);
    return route;
}

bool OlvoConfirmDialog::listsSideBySide(double width, bool hasRemoves, bool hasKeeps)
{
    // The limit is inclusive: with both lists filled, 480 gives true and 479 gives false. A single
    // list gives false at any width.
    return hasRemoves && hasKeeps && width >= kSideBySideWidth;
}

QColor OlvoConfirmDialog::confirmColorFor(bool destructive, OlvoTone tone, const QColor& brandAccent)
{
    return olvoToneColor(destructive ? OlvoTone::danger : tone, brandAccent);
}

QColor OlvoConfirmDialog::confirmColor() const
{
    return confirmColorFor(_o.destructive, _o.tone, ThemeTokens::instance().brandAccent());
}

QString OlvoConfirmDialog::toneName() const
{
    // sizeof counts the terminating null, so 10 - 1 = 9 characters are cut: "OlvoTone.danger"
    // becomes "danger".
    return olvoToneText(_o.tone).mid(int(sizeof("OlvoTone.")) - 1);
}

// `name` is the setter and `member` the field of the options, which can differ: setConfirmText
// writes `confirm`. Assigning an equal value emits nothing, so bindings are not run again for no
// change.
#define OLVO_SETTER(name, member, type)                                                                                \
    void OlvoConfirmDialog::name(type v)                                                                               \
    {                                                                                                                  \
        if (_o.member == v)                                                                                            \
            return;                                                                                                    \
        _o.member = v;                                                                                                 \
        emit changed();                                                                                                \
    }
OLVO_SETTER(setIcon, icon, const QString&)
OLVO_SETTER(setTitle, title, const QString&)
OLVO_SETTER(setBody, body, const QString&)
OLVO_SETTER(setRemoves, removes, const QStringList&)
OLVO_SETTER(setKeeps, keeps, const QStringList&)
OLVO_SETTER(setConfirmText, confirm, const QString&)
OLVO_SETTER(setCancelText, cancel, const QString&)
OLVO_SETTER(setDestructive, destructive, bool)
#undef OLVO_SETTER

void OlvoConfirmDialog::setToneName(const QString& v)
{
    // An unknown name selects neutral; it neither keeps the current tone nor returns to the
    // struct's default, brand.
    const OlvoTone t = olvoToneFromName(v).value_or(OlvoTone::neutral);
    if (t == _o.tone)
        return;
    _o.tone = t;
    emit changed();
}

bool OlvoConfirmDialog::armed() const
{
    // Opened at 1000, the dialog is unarmed at 1399 (399 ms) and armed at 1400.
    return Clock::instance().monotonicMs() - _openedMs >= kArmMs;
}

void OlvoConfirmDialog::activate(bool result)
{
    if (!armed())
        return; // dropped, not queued
    close(result);
}

void OlvoConfirmDialog::close(bool result)
{
    // _route is a QPointer, so it reads as null once the route is deleted, and a late activation
    // ends here.
    if (_closed || !_route || !_route->navigator())
        return;
    if (_route->navigator()->popRoute(_route, result))
        _closed = true;
}

bool OlvoConfirmDialog::handleKey(const TvKeyEvent& e)
{
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    if (tvIsBackKey(e.logicalKey)) {
        if (e.isDown())
            close(false); // armed or not
        return true;
    }
    // Focus never leaves the button row vertically.
    if (e.logicalKey == Qt::Key_Up || e.logicalKey == Qt::Key_Down)
        return true;
    return false;
}

bool OlvoConfirmDialog::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

bool OlvoConfirmDialog::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    // Claims the same keys as handleKey(), without passing a repeat's release on as a real Up.
    if (autoRepeat)
        return tvIsBackKey(key) || key == Qt::Key_Up || key == Qt::Key_Down;
    return handleKey(TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode));
}

OlvoConfirmOptions olvoQuestion(QString title, QString body, QString confirm, QString cancel, QString icon, OlvoTone tone)
{
    // `destructive` keeps its default of true, so confirmColor() gives the danger colour whatever
    // tone is passed, until the caller clears the flag.
    OlvoConfirmOptions o;
    o.title = std::move(title);
    o.body = std::move(body);
    o.confirm = std::move(confirm);
    o.cancel = std::move(cancel);
    o.icon = std::move(icon);
    o.tone = tone;
    return o;
}

QCoro::Task<bool> showOlvoConfirm(QObject* context, OlvoConfirmOptions options)
{
    // The context does not choose the navigator; the dialog goes on the root one.
    Q_UNUSED(context);
    Route* route = OlvoConfirmDialog::makeRoute(std::move(options));
    auto pushed = Navigator::root().push(route);
    const QVariant result = co_await pushed;
    // Only a real bool holding true confirms; any other result type counts as no.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}
