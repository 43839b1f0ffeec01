/*
 * Drives the track dialog from a plan of rows built once at construction. Keys and taps end in
 * `activate`, which either closes with a choice or changes the shared subtitle style; the style
 * notifier then relabels the style rows and refreshes the sample. A choice does not travel as the
 * route's result: `close` writes it into the `Outcome` slot shared with `showMedia3TrackDialog`
 * and then pops the route, so the slot must be filled before the waiting coroutine resumes.
 */
#include "widgets/media3_track_dialog.h"

#include "l10n/l10n_qml.h"
#include "media3/media3_subtitles.h"
#include "navigation/navigator.h"
#include "services/subtitle_prefs.h"
#include "utils/clock.h"
#include "widgets/guarded_dialog_route.h"

namespace {
QString kindName(Media3TrackRow::Kind k)
{
    using K = Media3TrackRow::Kind;
    switch (k) {
    case K::header: return QStringLiteral("header");
    case K::audio: return QStringLiteral("audio");
    case K::off: return QStringLiteral("off");
    case K::text: return QStringLiteral("text");
    case K::subSize: return QStringLiteral("subSize");
    case K::subColor: return QStringLiteral("subColor");
    case K::subBox: return QStringLiteral("subBox");
    case K::sample: return QStringLiteral("sample");
    case K::note: return QStringLiteral("note");
    case K::back: return QStringLiteral("back");
    }
    // Reached only by a value outside the enumerators.
    return {};
}
} // namespace

// Leaves the tracks null, which the plan call and the `rev` lookup both accept.
Media3TrackDialog::Media3TrackDialog(QObject* parent) : Media3TrackDialog(nullptr, parent) {}

Media3TrackDialog::Media3TrackDialog(std::shared_ptr<const Media3VodTracks> tracks, QObject* parent)
    : QObject(parent), _tracks(std::move(tracks))
{
    // The arming delay counts from construction, not from the moment the view appears.
    _openedMs = now();
    _plan = Media3TrackDialogRules::plan(_tracks.get(), SubtitlePrefs::style().value(), L10nQml::instance().strings());
    _focus = _plan.initialFocus;
    // The style is shared, so changes made elsewhere while the dialog is open also reach its rows.
    connect(&SubtitlePrefs::style(), &SubtitleStyleNotifier::changed, this, &Media3TrackDialog::rebuildStyleRows);
}

Route* Media3TrackDialog::makeRoute(std::shared_ptr<const Media3VodTracks> tracks, Outcome outcome)
{
    auto* dialog = new Media3TrackDialog(std::move(tracks));
    // The barrier's alpha is the opacity scaled to 255: 62 % gives 158.1, rounded to 158.
    auto* route = new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/widgets/Media3TrackDialog.qml")),
                                         {{QStringLiteral("dialog"), QVariant::fromValue<QObject*>(dialog)}},
                                         QColor(0, 0, 0, qRound(255 * Media3TrackDialogRules::kBarrierOpacity)));
    // The route needs the dialog's pointer first, so ownership passes to it only now; the dialog
    // is then destroyed with the route.
    dialog->setParent(route);
    dialog->attach(route, std::move(outcome));
    return route;
}

qint64 Media3TrackDialog::now() const { return (_clock ? _clock : &Clock::instance())->monotonicMs(); }

bool Media3TrackDialog::armed() const { return now() - _openedMs >= kArmMs; }

QString Media3TrackDialog::title() const { return L10nQml::instance().strings().text(L10nKey::vodTracks); }
QString Media3TrackDialog::sampleText() const { return L10nQml::instance().strings().text(L10nKey::subsSample); }
double Media3TrackDialog::sampleFontPx() const { return SubtitleLayoutPolicy::sampleFontPx(SubtitlePrefs::style().value().size); }
QColor Media3TrackDialog::sampleColor() const
{
    return QColor::fromRgba(SubtitleStyle::argbOf(SubtitlePrefs::style().value().color));
}
bool Media3TrackDialog::sampleBox() const { return SubtitlePrefs::style().value().box; }
int Media3TrackDialog::sampleSize() const { return int(SubtitlePrefs::style().value().size); }

// Keeps the plan's order and includes the rows without focus, so a position in this list is the
// index that `focusRow` reports and `activate` expects.
QVariantList Media3TrackDialog::rows() const
{
    QVariantList out;
    for (const Media3TrackRow& r : _plan.rows)
        out << QVariantMap{{QStringLiteral("key"), r.key},           {QStringLiteral("kind"), kindName(r.kind)},
                           {QStringLiteral("label"), r.label},       {QStringLiteral("note"), r.note},
                           {QStringLiteral("enabled"), r.enabled},   {QStringLiteral("selected"), r.selected},
                           {QStringLiteral("focusable"), r.focusable()}};
    return out;
}

void Media3TrackDialog::rebuildStyleRows()
{
    // Labels change in place while the number and order of rows stay, so `_focus` remains valid.
    const SubtitleStyle style = SubtitlePrefs::style().value();
    for (Media3TrackRow& r : _plan.rows)
        if (r.kind == Media3TrackRow::Kind::subSize || r.kind == Media3TrackRow::Kind::subColor
            || r.kind == Media3TrackRow::Kind::subBox)
            r.label = Media3TrackDialogRules::styleLabel(r.kind, style, L10nQml::instance().strings());
    // The sample's properties notify through this signal too, so it also redraws the sample text.
    emit rowsChanged();
}

void Media3TrackDialog::moveFocus(int delta)
{
    // Steps over rows that take no focus and stops at the ends without wrapping. From row 1 with a
    // header at 2, Down lands on 3; if nothing focusable lies ahead, the focus stays and no signal
    // is sent.
    for (int i = _focus + delta; i >= 0 && i < _plan.rows.size(); i += delta) {
        if (_plan.rows[i].focusable()) {
            _focus = i;
            emit focusRowChanged();
            return;
        }
    }
}

void Media3TrackDialog::activate(int row)
{
    // The arming check sits here, so it holds for taps as well as for OK.
    if (_closed || row < 0 || row >= _plan.rows.size() || !armed())
        return;
    const Media3TrackRow& r = _plan.rows[row];
    // A row can hold the focus and still be disabled; activating it then does nothing.
    if (!r.focusable() || !r.enabled)
        return;
    using K = Media3TrackRow::Kind;
    // Stamps the result with the revision of the track list that the choice was made from.
    const std::optional<int> rev = _tracks ? std::optional<int>(_tracks->rev) : std::nullopt;
    const SubtitleStyle style = SubtitlePrefs::style().value();
    switch (r.kind) {
    // `r.track` indexes the audio or the text list depending on the row's kind, so rows of these
    // two kinds require non-null tracks.
    case K::audio: close(Media3TrackDialogResult{_tracks->audio[r.track], std::nullopt, false, rev}); break;
    // The flag marks a subtitle choice. It separates "Off", which is true with no text track, from
    // an audio pick, which also has no text track but leaves the flag false.
    case K::off: close(Media3TrackDialogResult{std::nullopt, std::nullopt, true, rev}); break;
    case K::text: close(Media3TrackDialogResult{std::nullopt, _tracks->text[r.track], true, rev}); break;
    case K::subSize: SubtitlePrefs::setSize(Media3TrackDialogRules::nextSize(style.size)); break;
    case K::subColor:
        SubtitlePrefs::setColor(style.color == SubtitleColor::white ? SubtitleColor::yellow : SubtitleColor::white);
        break;
    case K::subBox: SubtitlePrefs::setBox(!style.box); break;
    case K::back: close(std::nullopt); break;
    // Headers, notes and the sample have no action.
    default: break;
    }
}

void Media3TrackDialog::close(std::optional<Media3TrackDialogResult> result)
{
    if (_closed)
        return;
    // Set before the pop, so a second call during or after closing cannot overwrite the outcome.
    _closed = true;
    if (_outcome)
        *_outcome = std::move(result);
    // The pop is skipped when the route is gone or is on no navigator; the outcome and `finished`
    // are still delivered.
    if (_route && _route->navigator())
        _route->navigator()->popRoute(_route, QVariant());
    emit finished();
}

bool Media3TrackDialog::onKey(const TvKeyEvent& e)
{
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    if (tvIsBackKey(e.logicalKey)) {
        if (e.isDown())
            close(std::nullopt);
        return true;
    }
    if (e.logicalKey == Qt::Key_Up || e.logicalKey == Qt::Key_Down) {
        // Repeats count here, so holding Up or Down keeps walking the rows.
        if (!e.isUp())
            moveFocus(e.logicalKey == Qt::Key_Up ? -1 : 1);
        return true;
    }
    if (tvIsOkPress(e)) {
        // A held OK acts once; its repeats and release are swallowed.
        if (e.isDown())
            activate(_focus);
        return true;
    }
    return false;
}

bool Media3TrackDialog::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return onKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

bool Media3TrackDialog::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    // Claims the repeat releases of the keys that `onKey` handles without passing them on, because
    // the key is still held.
    if (autoRepeat)
        return tvIsBackKey(key) || key == Qt::Key_Up || key == Qt::Key_Down || tvRemoteActivate(key);
    return onKey(TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode));
}

QCoro::Task<std::optional<Media3TrackDialogResult>> showMedia3TrackDialog(QObject* context,
                                                                          std::shared_ptr<const Media3VodTracks> tracks)
{
    Q_UNUSED(context);
    // Shared ownership keeps the slot alive after the route and its dialog are gone. It starts
    // empty, so a dismissal reads as none.
    auto outcome = std::make_shared<std::optional<Media3TrackDialogResult>>();
    Route* route = Media3TrackDialog::makeRoute(std::move(tracks), outcome);
    auto pushed = Navigator::root().push(route);
    // The route's own result is ignored, as `close` pops with an invalid QVariant even for a
    // choice.
    co_await pushed;
    auto copy = *outcome;
    co_return copy;
}
