/*
 * Holds one film and the answer of a single asynchronous lookup, and gives the view ready-made
 * strings from both. The answer arrives in landed(), which settles the state and emits `changed`
 * so that the bound properties are read again. Buttons come in through choose() and keys through
 * handleKey(); both end in close(), which pops the route with a bool. showMovieDetails() awaits
 * that bool, and close() does nothing until attach() has given the dialog its route.
 */
#include "widgets/movie_details_dialog.h"

#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "design/browser_metrics.h"
#include "services/display_title.h"
#include "models/text_sanitizer.h"
#include "services/xtream_shape.h"
#include "widgets/guarded_dialog_route.h"

// Starts no lookup, so the state is none from the beginning; the member's default, loading, would
// never be left.
MovieDetailsDialog::MovieDetailsDialog(QObject* parent) : QObject(parent), _state(State::none) {}

MovieDetailsDialog::MovieDetailsDialog(Channel movie, std::optional<XtreamCredentials> creds, Lookup lookup,
                                       QObject* parent)
    : QObject(parent), _movie(std::move(movie)), _creds(std::move(creds))
{
    // One lookup per dialog; its answer is dropped once the dialog is gone.
    QCoro::Task<std::optional<VodDetails>> task =
        lookup ? lookup(_movie, _creds) : VodDetailsService::instance().lookup(_movie, _creds);
    QCoro::connect(std::move(task), this, [this](std::optional<VodDetails> details) { landed(std::move(details)); });
}

Route* MovieDetailsDialog::makeRoute(Channel movie, std::optional<XtreamCredentials> creds, Lookup lookup)
{
    auto* dialog = new MovieDetailsDialog(std::move(movie), std::move(creds), std::move(lookup));
    auto* route = new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/widgets/MovieDetailsDialog.qml")),
                                         {{QStringLiteral("dialog"), QVariant::fromValue<QObject*>(dialog)}});
    // The route's constructor needs the dialog's pointer, so the dialog is made without a parent
    // and handed to the route afterwards, which then deletes it.
    dialog->setParent(route);
    dialog->attach(route);
    return route;
}

void MovieDetailsDialog::landed(std::optional<VodDetails> details)
{
    // In the none state _details stays unset, and that is what makes the text accessors return
    // empty strings.
    if (details && !details->isEmpty()) {
        _details = std::move(details);
        _state = State::body;
    } else {
        _state = State::none;
    }
    emit changed();
}

QString MovieDetailsDialog::metaLineOf(const VodDetails& d, const QString& cleanName)
{
    QStringList parts;
    // The provider's year wins over the one in the name. Year " 1999 " and runtime "136 min" give
    // "1999  ·  136 min"; with only one of them known, join() adds no separator.
    const QString year = !d.year.trimmed().isEmpty() ? d.year.trimmed() : vodYearFromTitle(cleanName);
    if (!year.isEmpty())
        parts.append(year);
    if (!d.runtime.trimmed().isEmpty())
        parts.append(d.runtime.trimmed());
    return parts.join(QStringLiteral("  \u00B7  "));
}

QString MovieDetailsDialog::title() const
{
    return DisplayTitle::of(TextSanitizer::clean(_movie.name), _movie.typeLower()).lineWithYear();
}

QString MovieDetailsDialog::posterUrl() const
{
    return browser_metrics::fetchablePictureUrl(_movie.logoUrl.value_or(QString()).trimmed());
}

QString MovieDetailsDialog::stateName() const
{
    switch (_state) {
    case State::loading: return QStringLiteral("loading");
    case State::none: return QStringLiteral("none");
    case State::body: return QStringLiteral("body");
    }
    return {};
}

QString MovieDetailsDialog::metaLine() const
{
    // Empty until details have landed, even when the name carries a year, because that fallback
    // sits inside metaLineOf().
    return _details ? metaLineOf(*_details, TextSanitizer::clean(_movie.name)) : QString();
}

QString MovieDetailsDialog::castLine() const
{
    if (!_details || _details->cast.trimmed().isEmpty())
        return {};
    return L10nQml::instance().strings().text("movieCast") + QStringLiteral(": ") + _details->cast.trimmed();
}

QString MovieDetailsDialog::directorLine() const
{
    if (!_details || _details->director.trimmed().isEmpty())
        return {};
    return L10nQml::instance().strings().text("movieDirector") + QStringLiteral(": ") + _details->director.trimmed();
}

// Only the buttons pass this check; Back reaches close() directly from handleKey().
void MovieDetailsDialog::choose(bool play)
{
    if (_tail.inTail())
        return; // the held OK's repeat, not a choice
    close(play);
}

void MovieDetailsDialog::close(bool play)
{
    if (_closed || !_route || !_route->navigator())
        return;
    // Marked closed only when the pop succeeded, so a pop that returns false leaves the dialog
    // able to close later.
    if (_route->navigator()->popRoute(_route, play))
        _closed = true;
}

bool MovieDetailsDialog::handleKey(const TvKeyEvent& e)
{
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    // Back is consumed in every phase, but only a down event closes.
    if (tvIsBackKey(e.logicalKey)) {
        if (e.isDown())
            close(false);
        return true;
    }
    return false;
}

bool MovieDetailsDialog::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

bool MovieDetailsDialog::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    _tail.released(key);
    // An auto-repeat release does not mean the key was let go, so it never reaches handleKey() as
    // an Up; Back is still reported as handled.
    if (autoRepeat)
        return tvIsBackKey(key);
    return handleKey(TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode));
}

namespace movie_details_dialog {

QCoro::Task<bool> showMovieDetails(Navigator* navigator, std::optional<XtreamCredentials> creds, Channel movie,
                                   MovieDetailsDialog::Lookup lookup)
{
    Navigator* nav = navigator ? navigator : &Navigator::root();
    Route* route = MovieDetailsDialog::makeRoute(std::move(movie), std::move(creds), std::move(lookup));
    auto pushed = nav->push(route);
    const QVariant result = co_await pushed;
    // The type is checked first because toBool() also converts numbers and strings; an invalid
    // QVariant gives false too.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

} // namespace movie_details_dialog
