/*
 * Derives the state, label and colour of the account chip, and the text of the clock. A provider
 * change runs refreshFromSource(), which copies the record and subscription into plain views for
 * update(); there AppStatusModel::from() picks the kind and relabel() the text. The clock
 * controller rebuilds its text on clock changes, language switches and a new 24-hour flag, and
 * both classes store their last text to compare against.
 */
#include "widgets/app_status_bar.h"

#include "design/olvo_tokens.h"
#include "l10n/l10n_qml.h"
#include "providers/app_provider.h"
#include "services/playlist_subscription.h"
#include "utils/app_clock.h"

QString appStatusKindText(AppStatusKind kind)
{
    switch (kind) {
    case AppStatusKind::hidden: return QStringLiteral("AppStatusKind.hidden");
    case AppStatusKind::active: return QStringLiteral("AppStatusKind.active");
    case AppStatusKind::providerExpired: return QStringLiteral("AppStatusKind.providerExpired");
    case AppStatusKind::banned: return QStringLiteral("AppStatusKind.banned");
    case AppStatusKind::unverified: return QStringLiteral("AppStatusKind.unverified");
    }
    return {};
}

AppStatusModel AppStatusModel::from(const std::optional<DeviceRecordView>& record,
                                    const std::optional<ProviderAccountView>& account)
{
    // Without a known device record the chip hides, even when the account is banned.
    if (!record || record->status == QLatin1String("unknown"))
        return hiddenModel();
    AppStatusModel m;
    m.subscription = account;
    // The order sets the precedence: an account both banned and expired shows as banned, one both
    // expired and disabled as expired. Zero remaining seconds count as expired even without the
    // flag, while an absent value does not. No account at all gives active.
    if (account && account->banned)
        m.kind = AppStatusKind::banned;
    else if (account && (account->expired || (account->remainingSeconds && *account->remainingSeconds < 1)))
        m.kind = AppStatusKind::providerExpired;
    else if (account && account->disabled)
        m.kind = AppStatusKind::unverified;
    else
        m.kind = AppStatusKind::active;
    return m;
}

QString AppStatusModel::label(const AppStatusTexts& texts) const
{
    switch (kind) {
    case AppStatusKind::active:
        // The account's own wording wins for active and banned; an expired account gets the chip's
        // fixed text.
        if (subscription && subscription->statusText)
            return *subscription->statusText;
        return texts.active;
    case AppStatusKind::providerExpired:
        return texts.providerExpired;
    case AppStatusKind::banned:
        if (subscription && subscription->statusText)
            return *subscription->statusText;
        return texts.banned;
    case AppStatusKind::hidden:
    case AppStatusKind::unverified:
        return {};
    }
    return {};
}

QColor appStatusKindColor(AppStatusKind kind)
{
    switch (kind) {
    case AppStatusKind::active: return olvoToneColor(OlvoTone::success, Palette::accent);
    case AppStatusKind::providerExpired:
    case AppStatusKind::banned: return olvoToneColor(OlvoTone::danger, Palette::accent);
    default: return {};
    }
}

namespace app_status_bar {

// Stays at 24 hours unless the pattern has a period marker. "HH:mm" has none; "h:mm AP" has its
// hour at 0 and its marker at 5, so the period goes last; "AP h:mm" has them at 3 and 0, so it
// goes first.
ClockFormat _resolveFormat(bool force24h, bool alwaysUse24h, const QLocale* locale)
{
    ClockFormat f;
    if (force24h || alwaysUse24h || !locale)
        return f;
    const QString pattern = locale->timeFormat(QLocale::ShortFormat);
    // Find the period marker and the first hour letter outside quotes.
    int period = -1, hour = -1;
    bool quoted = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            // Letters in quoted literals are not format codes. A doubled quote toggles twice and
            // so leaves the state as it was.
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if ((c == u'a' || c == u'A') && period < 0)
            period = i;
        if ((c == u'h' || c == u'H') && hour < 0)
            hour = i;
    }
    if (period < 0)
        return f;
    f.use24h = false;
    f.periodFirst = hour >= 0 && period < hour;
    f.am = locale->amText();
    f.pm = locale->pmText();
    return f;
}

}

void ConnectedStatusChip::update(const std::optional<DeviceRecordView>& record,
                                 const std::optional<ProviderAccountView>& account)
{
    const AppStatusModel next = AppStatusModel::from(record, account);
    const bool kindMoved = !(next == _model);
    // Stored even when the kind is the same, since the comparison ignores the subscription and
    // relabel() needs its new status text.
    _model = next;
    // Goes out before the label is recomputed, so a handler of this signal still reads the old
    // label.
    if (kindMoved)
        emit kindChanged();
    relabel();
}

void ConnectedStatusChip::setSource(QObject* source)
{
    if (_source == source)
        return;
    // The previous provider must be cut off first, or its changes would go on refreshing the chip.
    QObject::disconnect(_sourceConnection);
    _source = source;
    if (auto* provider = qobject_cast<AppProvider*>(source))
        _sourceConnection = connect(provider, &AppProvider::changed, this, [this](const QString&) { refreshFromSource(); });
    // The connection reports only later changes, so the present state is read here once.
    refreshFromSource();
    emit sourceChanged();
}

void ConnectedStatusChip::refreshFromSource()
{
    auto* provider = qobject_cast<AppProvider*>(_source.data());
    if (!provider) {
        update(std::nullopt, std::nullopt);
        return;
    }
    const AppLocalizations& l = provider->strings();
    AppStatusTexts texts;
    texts.active = l.active();
    texts.providerExpired = l.providerExpired();
    texts.banned = l.subStatusBanned();
    // Set directly and before update(), whose relabel() reads it. Going through setTexts() would
    // first label the old model with the new texts.
    _texts = texts;
    std::optional<DeviceRecordView> record;
    // An unknown record is mapped to the very string that AppStatusModel::from() tests for.
    if (const auto& r = provider->deviceRecord())
        record = DeviceRecordView{r->isUnknown() ? QStringLiteral("unknown") : r->status};
    std::optional<ProviderAccountView> account;
    if (const auto& sub = provider->playlistSub()) {
        ProviderAccountView a;
        a.banned = sub->banned;
        a.expired = sub->expired;
        a.remainingSeconds = sub->secondsLeft;
        a.disabled = SubscriptionText::isDisabled(*sub);
        a.statusText = SubscriptionText::status(*sub, l);
        account = a;
    }
    update(record, account);
}

void ConnectedStatusChip::setTexts(const AppStatusTexts& texts)
{
    _texts = texts;
    relabel();
}

void ConnectedStatusChip::relabel()
{
    const QString next = _model.label(_texts);
    if (next == _label)
        return;
    // Stored before the signal, so that handlers read the new label.
    _label = next;
    emit labelChanged();
}

AppClockTextController::AppClockTextController(QObject* parent)
    : AppClockTextController(&AppClock::instance(), std::nullopt, parent)
{
}

AppClockTextController::AppClockTextController(AppClock* clock, std::optional<QLocale> locale, QObject* parent)
    : QObject(parent), _clock(clock), _locale(std::move(locale))
{
    connect(_clock, &AppClock::changed, this, &AppClockTextController::refresh);
    // A fixed locale does not depend on the app's language, so only the other case listens for a
    // switch.
    if (!_locale)
        connect(&L10nQml::instance(), &L10nQml::languageChanged, this, &AppClockTextController::refresh);
    // Fills the text at once instead of leaving it empty until the clock's first change.
    refresh();
}

QLocale AppClockTextController::locale() const
{
    return _locale ? *_locale : L10nQml::instance().strings().locale();
}

void AppClockTextController::setForce24h(bool v)
{
    if (_force24h == v)
        return;
    _force24h = v;
    refresh();
    // force24h notifies through the same signal, so it must go out even when refresh() finds the
    // same text, as in a locale that already uses 24 hours.
    emit textChanged();
}

void AppClockTextController::refresh()
{
    // No desktop setting asks for 24 hours over the locale.
    const QLocale l = locale();
    const ClockFormat f = app_status_bar::_resolveFormat(_force24h, false, &l);
    const QString next = formatClock(_clock->value().time(), f.am, f.pm, f.periodFirst, f.use24h);
    if (next == _text)
        return;
    _text = next;
    emit textChanged();
}
