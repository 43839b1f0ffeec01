// The browser's movie options: the options menu of a held OK (or a long
// press) on a movie, its favourite toggle, the details dialog and playing
// from either; and the poster cells' favourite hearts.
#include "screens/browser_screen.h"

#include "design/olvo_tokens.h"
#include "navigation/navigator.h"
#include "utils/exception_text.h"
#include "utils/tv_key_release.h"

#include <QDebug>

namespace {
const QString kFilledHeart = QStringLiteral("\u2665");
const QString kOutlinedHeart = QStringLiteral("\u2661");
constexpr int kNoticeMs = 2000;
} // namespace

// Copies field by field and forces the type to "movie"; a Channel field not listed here keeps its
// default in the copy.
Channel BrowserScreenState::_asMovie(const Channel& channel, const std::optional<QString>& category) const
{
    Channel movie;
    movie.id = channel.id;
    movie.name = channel.name;
    movie.streamUrl = channel.streamUrl;
    movie.logoUrl = channel.logoUrl;
    movie.tvgId = channel.tvgId;
    movie.tvgChno = channel.tvgChno;
    movie.tvgProgram = channel.tvgProgram;
    movie.catchupDays = channel.catchupDays;
    movie.type = QStringLiteral("movie");
    // The item's own group wins, then the given category, then the selected one. A group of only
    // blanks with category "Action" gives "Action"; a category that is given but empty is still
    // taken.
    if (!channel.groupTitle.trimmed().isEmpty())
        movie.groupTitle = channel.groupTitle;
    else if (category)
        movie.groupTitle = *category;
    else
        movie.groupTitle = _selCatName.value_or(QString());
    return movie;
}

Navigator* BrowserScreenState::ownNavigator() const
{
    return _route && _route->navigator() ? _route->navigator() : &Navigator::root();
}

bool BrowserScreenState::isFavoriteItem(const Channel& c) const { return _src.isFavorite && _src.isFavorite(c); }

void BrowserScreenState::_movieOptions(const Channel& channel, std::optional<QString> category)
{
    // A source with its own menu takes over completely, before the open and mounted checks below.
    if (_src.movieOptions) {
        _src.movieOptions(channel);
        return;
    }
    if (_optionsOpen || !_mounted)
        return;
    // Set before the task starts, because a QCoro task runs at once up to its first suspension. It
    // stays set through the toggle and the details dialog, so a second hold in that time is
    // dropped.
    _optionsOpen = true;
    auto task = movieOptionsRun(QPointer<BrowserScreenState>(this), channel, std::move(category));
    QCoro::connect(std::move(task), this, []() {});
}

// Wraps the body so that _optionsOpen is cleared on every way out, exceptions included; left set,
// it would keep the menu from opening again. The arguments are taken by value because the
// coroutine outlives the call that started it.
QCoro::Task<void> BrowserScreenState::movieOptionsRun(QPointer<BrowserScreenState> self, Channel channel,
                                                      std::optional<QString> category)
{
    try {
        auto body = movieOptionsBody(self, std::move(channel), std::move(category));
        co_await body;
    } catch (...) {
        qWarning().noquote() << "[Browser] movie options failed:" << exceptionText(std::current_exception());
    }
    if (self)
        self->_optionsOpen = false;
}

QCoro::Task<void> BrowserScreenState::movieOptionsBody(QPointer<BrowserScreenState> self, Channel channel,
                                                       std::optional<QString> category)
{
    const Channel movie = self->_asMovie(channel, category);
    const AppLocalizations strings = self->strings();
    // The menu may ask this predicate at any time while it is open, so it holds a weak pointer and
    // its own copy of the movie, and answers false once the screen is gone.
    QPointer<BrowserScreenState> state = self;
    // The entry follows the favourites while the menu is open (a sync, another screen).
    const LibraryOptionsParams params = library_tiles::favouriteOptions(
        [state, movie]() { return state && state->isFavoriteItem(movie); }, self->_provider.data(),
        SIGNAL(changed(QString)), true);
    qDebug().noquote() << "[Browser] movie options open";
    auto shown = library_tiles::showLibraryOptions(self->ownNavigator(), movie, params);
    const std::optional<LibraryOption> choice = co_await shown;
    // The screen can be destroyed or unmounted during any wait, so this check follows each
    // co_await before self is used again.
    if (!self || !self->_mounted)
        co_return;
    self->_okHeld = false;
    // The release of the OK that opened the menu must play nothing.
    if (tvActivationKeyHeld())
        self->_okGesture.suppressed = true;
    // Asked for before the choice is looked at, so a menu closed without a choice also gives the
    // focus back.
    emit self->rootFocusRequested();
    if (!choice)
        co_return;
    switch (*choice) {
    case LibraryOption::play:
        // Plays the channel as it was handed in, not the movie copy that the menu, the favourites
        // and the details work on.
        self->_play(channel);
        co_return;
    case LibraryOption::remove: {
        // Read before the toggle, which changes the answer. A movie that was a favourite gets the
        // "libraryRemoved" text with the outlined heart, any other "favAddedSnack" with the filled
        // one; this one option serves both directions.
        const bool was = self->isFavoriteItem(movie);
        if (self->_src.toggleFavoriteStored) {
            auto toggled = self->_src.toggleFavoriteStored(movie);
            co_await toggled;
        }
        if (!self || !self->_mounted)
            co_return;
        if (self->_src.notice)
            self->_src.notice(strings.text(was ? "libraryRemoved" : "favAddedSnack"), was ? kOutlinedHeart : kFilledHeart,
                              kNoticeMs);
        co_return;
    }
    case LibraryOption::details: {
        qDebug().noquote() << "[Browser] movie details open";
        const std::optional<XtreamCredentials> creds = self->_src.creds ? self->_src.creds() : std::nullopt;
        auto details =
            movie_details_dialog::showMovieDetails(self->ownNavigator(), creds, movie, self->_src.detailsLookup);
        const bool play = co_await details;
        if (!self || !self->_mounted)
            co_return;
        self->_okHeld = false;
        emit self->rootFocusRequested();
        if (play)
            self->_play(channel);
        co_return;
    }
    }
}

void BrowserScreenState::holdItem(int index)
{
    if (!_mounted || _section != ContentSection::movies || index < 0 || index >= chCount())
        return;
    // A row whose window is not loaded has no item, and a blocked item must not offer play or
    // details, so neither opens the menu.
    const std::optional<Channel> item = _chAt(index);
    if (!item || _isChBlocked(*item))
        return;
    // The held item takes the focus first, so a long press on another tile leaves the screen
    // focused on the movie the menu is about. No category is passed, so a movie without a group
    // gets the selected category.
    setChFocus(index);
    setZone(Zone::ch);
    _movieOptions(*item);
}

void BrowserScreenState::favoritesChanged()
{
    if (_mounted && _section == ContentSection::movies)
        _itemModel.favoritesChanged();
    if (_mounted && !isVodSection())
        emit focusedChanged(); // the preview's heart
}
