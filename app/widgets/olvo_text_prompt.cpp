/*
 * Runs a modal text prompt from creation to its single result. makeRoute ties a prompt to its
 * dialog route, show pushes that route and waits, and the view reports buttons, keys and focus
 * exits back to the prompt. Every way of closing here ends in close, which pops the route with a
 * string for Done or an invalid QVariant for a cancel. The route must be attached before close has
 * any effect.
 */
#include "widgets/olvo_text_prompt.h"

#include "utils/clock.h"
#include "utils/frame_scheduler.h"
#include "utils/text_entry.h"
#include "widgets/guarded_dialog_route.h"

#include <QDebug>

OlvoTextPrompt::OlvoTextPrompt(QObject* parent) : OlvoTextPrompt(OlvoTextPromptOptions{}, parent) {}

// The arming time runs from construction, not from the moment the view is shown.
OlvoTextPrompt::OlvoTextPrompt(OlvoTextPromptOptions options, QObject* parent)
    : QObject(parent), _o(std::move(options)), _openedMs(Clock::instance().monotonicMs())
{
    // The caret after the last character, so typing appends.
    _text = new OlvoTextController(_o.initial, this);
    logWhenArmed(this, kArmMs, "prompt");
}

Route* OlvoTextPrompt::makeRoute(OlvoTextPromptOptions options)
{
    auto* prompt = new OlvoTextPrompt(std::move(options));
    auto* route = new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/widgets/OlvoTextPrompt.qml")),
                                         {{QStringLiteral("prompt"), QVariant::fromValue<QObject*>(prompt)}},
                                         QColor(0, 0, 0, 0xB3));
    // The route needs the prompt in its constructor, so the prompt starts without a parent.
    // Parenting it to the route afterwards makes it die with the route.
    prompt->setParent(route);
    prompt->attach(route);
    return route;
}

QCoro::Task<std::optional<QString>> OlvoTextPrompt::show(QObject* context, OlvoTextPromptOptions options)
{
    Q_UNUSED(context);
    Route* route = makeRoute(std::move(options));
    auto pushed = Navigator::root().push(route);
    const QVariant result = co_await pushed;
    // The type decides, not the content: Done on an empty field returns an empty string, while a
    // cancel carries no QString and returns none.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}

void OlvoTextPrompt::setTitle(const QString& t)
{
    if (_o.title == t)
        return;
    _o.title = t;
    emit changed();
}

void OlvoTextPrompt::setMaxLength(int n)
{
    if (_o.maxLength == n)
        return;
    _o.maxLength = n;
    emit changed();
}

void OlvoTextPrompt::setField(TvSearchField* f)
{
    if (_field == f)
        return;
    _field = f;
    emit changed();
}

bool OlvoTextPrompt::armed() const
{
    return Clock::instance().monotonicMs() - _openedMs >= kArmMs;
}

void OlvoTextPrompt::opened()
{
    // The prompt may be deleted or already closing when the frame callback runs; the QPointer and
    // the checks inside cover both.
    QPointer<OlvoTextPrompt> self(this);
    FrameScheduler::instance().addPostFrameCallback([self](qint64) {
        if (self && !self->_closing && self->_field) {
            self->_field->beginEdit();
            if (self->_field->editing())
                qDebug().noquote() << "[Dialog] prompt editing";
        }
    });
    FrameScheduler::instance().scheduleFrame();
}

void OlvoTextPrompt::close(std::optional<QString> result)
{
    // Without a route on a navigator nothing happens and `_closing` stays false, so a later call
    // can still close.
    if (_closing || !_route || !_route->navigator())
        return;
    // Set before the pop, so a call that comes back in during popRoute returns at once.
    _closing = true;
    _route->navigator()->popRoute(_route, result ? QVariant(*result) : QVariant());
}

void OlvoTextPrompt::done()
{
    if (armed())
        close(_text->text());
}

void OlvoTextPrompt::cancel()
{
    if (armed())
        close(std::nullopt);
}

void OlvoTextPrompt::paste()
{
    if (!armed() || _closing)
        return;
    const std::optional<QString> clip = TextClipboard::instance().readText();
    if (!clip || clip->isEmpty())
        return;
    QString cleaned = TextEntry::cleanPasted(*clip);
    if (cleaned.isEmpty())
        return;
    // The limit applies after cleaning and counts graphemes, so the cut never splits a combined
    // character. With a limit of 40, a paste of 45 keeps the first 40.
    if (TextEntry::graphemeCount(cleaned) > _o.maxLength)
        cleaned = TextEntry::graphemeLeft(cleaned, _o.maxLength);
    _text->setText(cleaned); // replaces the whole content
}

void OlvoTextPrompt::fieldExit(int direction)
{
    switch (TvSearchExit(direction)) {
    case TvSearchExit::down: emit focusDoneRequested(); break;
    case TvSearchExit::back: close(std::nullopt); break; // armed or not
    default: break; // focus stays in the field
    }
}

bool OlvoTextPrompt::handleKey(const TvKeyEvent& e)
{
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    // Back is consumed for any event kind, but only a down event closes. Unlike cancel, this path
    // does not wait for arming.
    if (tvIsBackKey(e.logicalKey)) {
        if (e.isDown())
            close(std::nullopt);
        return true;
    }
    return false;
}

bool OlvoTextPrompt::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

bool OlvoTextPrompt::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    // A release marked as auto-repeat is not a real key-up, so it never reaches handleKey; for
    // back it is still consumed.
    if (autoRepeat)
        return tvIsBackKey(key);
    return handleKey(TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode));
}
