/*
 * Runs a connection check and turns its steps, states and verdict into the texts, colours and
 * icons that the view reads. start() takes a new check from the factory and hands it to
 * runCheck(), a coroutine that copies progress into _shown and the outcome into _report or
 * _runFailed, emitting changed() after each. The row and verdict getters derive their values from
 * those members on every read, so they hold no copy that could go stale. A run may touch the
 * screen only while the screen exists, is not closed and still has that run's check in _check.
 */
#include "screens/connection_check_screen.h"

#include "design/motion_policy.h"
#include "design/olvo_tokens.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_qml.h"
#include "utils/page_transitions.h"
#include "widgets/home_v2/home_v2_nodes.h"

#include <QDebug>

namespace {
const QColor kRed(0xFF, 0x5A, 0x5A);
} // namespace

// ---------------------------------------------------------------- texts

namespace ConnectionTexts {

QString step(const AppLocalizations& l, CheckStep s)
{
    // Indexed by the step's enum value, so the keys must stay in the order of CheckStep. A new
    // step needs its key at the same position, or the read runs past the array.
    static const char* const keys[] = {"connStepInternet", "connStepClock", "connStepDns", "connStepTcp4",
                                       "connStepTcp6",     "connStepTls",   "connStepApi"};
    return l.text(keys[int(s)]);
}

QString state(const AppLocalizations& l, CheckState s)
{
    static const char* const keys[] = {"connStateWaiting", "connStateRunning", "connStatePass", "connStateFail", "connStateSkipped"};
    return l.text(keys[int(s)]);
}

// A failure without a kind reads the same as other, so a failed step never has an empty text.
QString error(const AppLocalizations& l, ErrorKind k)
{
    switch (k) {
    case ErrorKind::timeout: return l.text("connErrTimeout");
    case ErrorKind::unreachable: return l.text("connErrUnreachable");
    case ErrorKind::refused: return l.text("connErrRefused");
    case ErrorKind::dns: return l.text("connErrDns");
    case ErrorKind::certificate: return l.text("connErrCertificate");
    case ErrorKind::hostname: return l.text("connErrHostname");
    case ErrorKind::handshake: return l.text("connErrHandshake");
    case ErrorKind::none:
    case ErrorKind::other: return l.text("connErrOther");
    }
    return l.text("connErrOther");
}

// The short text at the end of a step's row. A pending step gives an empty string here, while
// state() still has a word for it, which rows() uses for the spoken text.
QString detail(const AppLocalizations& l, const StepResult& r)
{
    switch (r.state) {
    case CheckState::pending: return {};
    case CheckState::running: return l.text("connStateRunning");
    // The clock step passes with a word, the others with their time in milliseconds.
    case CheckState::pass: return r.step == CheckStep::clock ? l.text("connStatePass") : l.connMs(int(r.ms));
    case CheckState::fail:
        // The skew is shown without its sign: -12 and 12 both give 12. A failed clock step without
        // a skew falls through to the general error text.
        if (r.step == CheckStep::clock && r.skewMin)
            return l.connClockOff(std::abs(*r.skewMin));
        return error(l, r.kind);
    case CheckState::skipped: return l.text("connStateSkipped");
    }
    return {};
}

QString verdict(const AppLocalizations& l, ConnectionVerdict v)
{
    // Indexed by verdict value, in the same order as the table in action(). A new verdict needs an
    // entry at the same position in both.
    static const char* const keys[] = {"connVerdictAllOk", "connVerdictNoInternet", "connVerdictClock", "connVerdictDns",
                                       "connVerdictIpv6",  "connVerdictTcp",        "connVerdictTls",   "connVerdictServer",
                                       "connVerdictUnknown", "connVerdictServerSilent"};
    return l.text(keys[int(v)]);
}

QString action(const AppLocalizations& l, ConnectionVerdict v)
{
    static const char* const keys[] = {"connActionAllOk", "connActionNoInternet", "connActionClock", "connActionDns",
                                       "connActionIpv6",  "connActionTcp",        "connActionTls",   "connActionServer",
                                       "connActionUnknown", "connActionServerSilent"};
    return l.text(keys[int(v)]);
}

} // namespace ConnectionTexts

// ---------------------------------------------------------------- screen

ConnectionCheckScreen::ConnectionCheckScreen(CheckFactory factory, QObject* parent)
    : QObject(parent), _factory(std::move(factory))
{
    // Calling an empty std::function throws, so a missing factory is replaced before start() can
    // use it.
    if (!_factory)
        _factory = [] { return std::make_shared<ConnectionCheck>(); };
    resetShown();
    // The texts are looked up on each read, so announcing a change is enough to bring them into
    // the new language.
    connect(&L10nQml::instance(), &L10nQml::languageChanged, this, &ConnectionCheckScreen::changed);
}

ConnectionCheckScreen::~ConnectionCheckScreen()
{
    // Set before cancel(), so that a callback which cancel() sets off at once already finds the
    // screen closed. The QPointer in runCheck() is not yet null at this point.
    _closed = true;
    if (_check)
        _check->cancel();
}

void ConnectionCheckScreen::attachRoute(Route* route)
{
    _route = route;
    if (route)
        connect(route, &Route::completed, this, [this](const QVariant&) {
            // Leaving cancels the run; nothing of it reaches the screen later.
            _closed = true;
            if (_check)
                _check->cancel();
        });
}

AppLocalizations ConnectionCheckScreen::strings() const { return L10nQml::instance().strings(); }

// Gives each step an entry that carries its own step value, because rows() takes the key and title
// from the result and not from the loop index.
void ConnectionCheckScreen::resetShown()
{
    _shown.clear();
    for (int i = 0; i < kCheckStepCount; ++i) {
        StepResult r;
        r.step = CheckStep(i);
        _shown.insert(r.step, r);
    }
}

QColor ConnectionCheckScreen::stateColor(CheckState s, const QColor& accent)
{
    switch (s) {
    case CheckState::pending: return ThemeTokens::alpha(Qt::white, 0.22);
    case CheckState::running: return HomeV2Colors::peach(accent);
    case CheckState::pass: return olvoToneColor(OlvoTone::success, accent);
    case CheckState::fail: return kRed;
    case CheckState::skipped: return Palette::secondaryText;
    }
    return Palette::secondaryText;
}

// No verdict means the run is still going and gives the accent's peach. Only allOk and unknown
// have tones of their own; the remaining verdicts are red.
QColor ConnectionCheckScreen::verdictColor(std::optional<ConnectionVerdict> v, const QColor& accent)
{
    if (!v)
        return HomeV2Colors::peach(accent);
    if (*v == ConnectionVerdict::allOk)
        return olvoToneColor(OlvoTone::success, accent);
    if (*v == ConnectionVerdict::unknown)
        return olvoToneColor(OlvoTone::warn, accent);
    return kRed;
}

// A segment shows progress, not outcome: passed, failed and skipped steps fill alike. With one
// pass, one fail, one running and four pending, two segments are full, one is at 0.45 and four are
// faint white.
QColor ConnectionCheckScreen::segmentColor(CheckState s, const QColor& accent)
{
    switch (s) {
    case CheckState::pass:
    case CheckState::fail:
    case CheckState::skipped: return accent;
    case CheckState::running: return ThemeTokens::alpha(accent, 0.45);
    case CheckState::pending: return ThemeTokens::alpha(Qt::white, 0.14);
    }
    return ThemeTokens::alpha(Qt::white, 0.14);
}

QVariantList ConnectionCheckScreen::rows() const
{
    const AppLocalizations l = strings();
    const QColor accent = ThemeTokens::instance().brandAccent();
    // Indexed by CheckState: pending, running, pass, fail, skipped, the same order as the keys in
    // ConnectionTexts::state().
    static const char* const icons[] = {"\u25CB", "\u2026", "\u2714", "\u2716", "\u2296"};
    QVariantList out;
    for (int i = 0; i < kCheckStepCount; ++i) {
        const StepResult r = _shown.value(CheckStep(i));
        const QString title = ConnectionTexts::step(l, r.step);
        out.append(QVariantMap{
            {QStringLiteral("key"), stepKey(r.step)},
            {QStringLiteral("title"), title},
            {QStringLiteral("detail"), ConnectionTexts::detail(l, r)},
            {QStringLiteral("icon"), QString::fromUtf8(icons[int(r.state)])},
            {QStringLiteral("color"), stateColor(r.state, accent)},
            {QStringLiteral("titleColor"), r.state == CheckState::pending ? Palette::secondaryText : QColor(Qt::white)},
            {QStringLiteral("detailColor"), r.state == CheckState::fail ? kRed : Palette::secondaryText},
            {QStringLiteral("state"), int(r.state)},
            {QStringLiteral("spoken"), title + QStringLiteral(", ") + ConnectionTexts::state(l, r.state)},
        });
    }
    return out;
}

QVariantList ConnectionCheckScreen::segments() const
{
    const QColor accent = ThemeTokens::instance().brandAccent();
    QVariantList out;
    for (int i = 0; i < kCheckStepCount; ++i)
        out.append(segmentColor(_shown.value(CheckStep(i)).state, accent));
    return out;
}

// The report wins, then the failed run, then the running text. start() clears both the report and
// the failure flag, so a repeated run goes back to the running text at once.
QString ConnectionCheckScreen::verdictTitle() const
{
    const AppLocalizations l = strings();
    if (_report)
        return ConnectionTexts::verdict(l, _report->verdict);
    if (_runFailed)
        return ConnectionTexts::verdict(l, ConnectionVerdict::unknown);
    return l.text("connStateRunning");
}

QString ConnectionCheckScreen::verdictAction() const
{
    const AppLocalizations l = strings();
    if (_report)
        return ConnectionTexts::action(l, _report->verdict);
    if (_runFailed)
        return ConnectionTexts::action(l, ConnectionVerdict::unknown);
    return {};
}

QString ConnectionCheckScreen::verdictIcon() const
{
    if (!_report)
        return _runFailed ? QStringLiteral("?") : QStringLiteral("\u2026");
    switch (_report->verdict) {
    case ConnectionVerdict::allOk: return QStringLiteral("\u2714");
    case ConnectionVerdict::noInternet: return QStringLiteral("\u2298");
    case ConnectionVerdict::clockWrong: return QStringLiteral("\u23F0");
    case ConnectionVerdict::dnsFails: return QStringLiteral("DNS");
    case ConnectionVerdict::ipv6Broken: return QStringLiteral("\u2B82");
    case ConnectionVerdict::tcpBlocked: return QStringLiteral("\u26D4");
    case ConnectionVerdict::tlsProblem: return QStringLiteral("\u26E8");
    case ConnectionVerdict::serverError:
    case ConnectionVerdict::serverSilent: return QStringLiteral("\u2601");
    case ConnectionVerdict::unknown: return QStringLiteral("?");
    }
    return QStringLiteral("?");
}

QColor ConnectionCheckScreen::verdictTone() const
{
    const QColor accent = ThemeTokens::instance().brandAccent();
    if (_report)
        return verdictColor(_report->verdict, accent);
    return _runFailed ? verdictColor(ConnectionVerdict::unknown, accent) : verdictColor(std::nullopt, accent);
}

QString ConnectionCheckScreen::runLabel() const
{
    const AppLocalizations l = strings();
    return _running ? l.text("connStateRunning") : l.text("connRunAgain");
}

// Starts the first run only once, however often the view reports a frame. Later runs call start()
// directly.
void ConnectionCheckScreen::firstFrame()
{
    if (_started || _closed)
        return;
    _started = true;
    start();
}

void ConnectionCheckScreen::start()
{
    if (_running || _closed)
        return;
    // Each run gets a check of its own from the factory, and runCheck() compares that pointer with
    // _check to tell a current run from a replaced one.
    std::shared_ptr<ConnectionCheck> next = _factory();
    if (_check)
        _check->cancel();
    // Must be set before runCheck() is called: the coroutine runs at once up to its first
    // suspension, and progress reported by then would be dropped if _check were still the old one.
    _check = next;
    _running = true;
    _runFailed = false;
    _report.reset();
    resetShown();
    qDebug().noquote() << "[ConnCheck] run";
    emit changed();
    // The continuation is empty because runCheck() stores the outcome and catches exceptions
    // itself.
    QCoro::connect(runCheck(next), this, []() {});
}

QCoro::Task<void> ConnectionCheckScreen::runCheck(std::shared_ptr<ConnectionCheck> check)
{
    QPointer<ConnectionCheckScreen> self(this);
    // Held weakly, so that a check which stores this callback does not keep itself alive through
    // it.
    std::weak_ptr<ConnectionCheck> weak = check;
    auto progress = [self, weak](const CheckResults& results) {
        if (!self || self->_closed || self->_check != weak.lock())
            return;
        self->_shown = results;
        emit self->changed();
    };
    std::optional<ConnectionReport> report;
    bool threw = false;
    try {
        auto running = check->run(progress);
        report = co_await running;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[ConnCheck] run failed:" << e.what();
        threw = true;
    } catch (...) {
        qWarning().noquote() << "[ConnCheck] run failed";
        threw = true;
    }
    // The screen may be gone after the wait, so self is tested first and the members are reached
    // through it from here on. A result from a closed screen or a replaced check is dropped,
    // failures included.
    if (!self || self->_closed || self->_check != check)
        co_return;
    if (threw) {
        self->_running = false;
        self->_runFailed = true;
        emit self->changed();
        co_return;
    }
    if (check->cancelled())
        co_return;
    // The report has a value here, since a run that threw has returned above. All members are set
    // before changed(), so the view never reads a verdict next to old steps.
    self->_running = false;
    self->_report = report;
    self->_shown = report->results;
    qDebug().noquote() << "[ConnCheck] verdict" << int(report->verdict) << report->code;
    emit self->changed();
}

void ConnectionCheckScreen::back()
{
    if (_route && _route->navigator())
        _route->navigator()->popRoute(_route);
}

void ConnectionCheckScreen::setFocusZone(int zone)
{
    // The zone arrives as a plain int, so values other than Back and Run are ignored, and an
    // unchanged zone emits nothing.
    if (zone == _zone || (zone != Back && zone != Run))
        return;
    _zone = zone;
    emit focusZoneChanged();
}

bool ConnectionCheckScreen::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

// True means the key was used. Arrow keys return true even when the zone stays the same; key
// releases and other keys are left to the caller. Repeats act like presses.
bool ConnectionCheckScreen::handleKey(const TvKeyEvent& e)
{
    if (e.isUp())
        return false;
    switch (e.logicalKey) {
    case Qt::Key_Up: setFocusZone(Back); return true;
    case Qt::Key_Down: setFocusZone(Run); return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Left and right swap in right-to-left languages. Left gives true != false, so Back, in a
        // left-to-right language, but true != true, so Run, in a right-to-left one.
        const bool towardStart = (e.logicalKey == Qt::Key_Left) != strings().isRightToLeft();
        setFocusZone(towardStart ? Back : Run);
        return true;
    }
    default: return false;
    }
}

namespace connection_check_launch {

Route* connectionCheckRoute()
{
    auto* screen = new ConnectionCheckScreen();
    auto* route = new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/ConnectionCheckScreen.qml")),
                            {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                            PageTransitions::snapRoute(MotionPolicy::instance().staticLevel()));
    // The route owns the screen from here on, so the screen is deleted along with it.
    screen->setParent(route);
    screen->attachRoute(route);
    qDebug().noquote() << "[ConnCheck] open";
    return route;
}

} // namespace connection_check_launch
