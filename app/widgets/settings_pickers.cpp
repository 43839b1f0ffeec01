/*
 * Builds the settings pickers and runs them from opening to result. A static builder makes the
 * options, show puts the picker on a dialog route and waits, and the view calls back with an index
 * or a key. Plain options and dismissal end in close, which pops the route with the value that
 * show then returns. Switch rows call _onSwitch instead and read their state back from the
 * ContentOrderPref flags. A picker must be attached to a route before it can close.
 */
#include "widgets/settings_pickers.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "services/content_order_pref.h"
#include "widgets/guarded_dialog_route.h"

#include <QDebug>

namespace {

const AppLocalizations& strings() { return L10nQml::instance().strings(); }

// The order here is the order of the options and of the focus.
const QStringList& languageCodes()
{
    static const QStringList codes = {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("ar"),
                                      QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("es"),
                                      QStringLiteral("sv"), QStringLiteral("da"), QStringLiteral("nb"),
                                      QStringLiteral("fi")};
    return codes;
}

} // namespace

SettingsPicker::SettingsPicker(QObject* parent) : QObject(parent) {}

SettingsPicker::SettingsPicker(Kind kind, QString title, QString icon, QList<SettingsPickerOption> options, QObject* parent)
    : QObject(parent), _kind(kind), _title(std::move(title)), _icon(std::move(icon)), _options(std::move(options))
{
    // First focus goes to the marked option; with none marked, as in the parental dialog, it stays
    // at 0.
    for (int i = 0; i < _options.size(); ++i)
        if (_options[i].marked && !_options[i].isSwitch) {
            _focus = i;
            break;
        }
}

double SettingsPicker::maxWidthOf(Kind kind)
{
    switch (kind) {
    case Order: return 420;
    case Language: return 460;
    case LiveEngine:
    case VodEngine: return 440;
    case Parental: return 420;
    }
    return 420;
}

QString SettingsPicker::objectKey() const
{
    switch (_kind) {
    case Order: return QStringLiteral("order-picker");
    case Language: return QStringLiteral("language-picker");
    case Parental: return QStringLiteral("parental-dialog");
    case LiveEngine: return QStringLiteral("live-engine-picker");
    case VodEngine: return QStringLiteral("vod-engine-picker");
    }
    return {};
}

SettingsPicker* SettingsPicker::order(ChannelSortMode current, std::function<void(int)> onSwitch)
{
    const AppLocalizations& l = strings();
    // The default row is marked for whatever is neither az nor za, so one of the three is marked
    // in each case.
    const bool isAz = current == ChannelSortMode::az;
    const bool isZa = current == ChannelSortMode::za;
    QList<SettingsPickerOption> o = {
        {QStringLiteral("order-default"), l.text("orderDefault"), l.text("orderDefaultHint"), QStringLiteral("\u2630"),
         int(ChannelSortMode::providerDefault), !isAz && !isZa},
        {QStringLiteral("order-az"), l.text("orderAz"), l.text("orderAzHint"), QStringLiteral("\u2193"), int(ChannelSortMode::az), isAz},
        {QStringLiteral("order-za"), l.text("orderZa"), l.text("orderZaHint"), QStringLiteral("\u2191"), int(ChannelSortMode::za), isZa},
    };
    // The 3 here and the 4 below tell _onSwitch which row was activated; they never become the
    // picker's result.
    SettingsPickerOption first{QStringLiteral("order-arabic-first"), l.text("orderArabicFirst"), l.text("orderArabicFirstHint"),
                               QString(), 3};
    first.isSwitch = true;
    SettingsPickerOption hide{QStringLiteral("order-hide-arabic"), l.text("hideArabicTitle"), l.text("hideArabicHint"), QString(), 4};
    hide.isSwitch = true;
    o << first << hide;
    auto* p = new SettingsPicker(Order, l.text("settingsOrderTitle"), QStringLiteral("\u21C5"), o);
    p->_onSwitch = std::move(onSwitch);
    // Takes the first states from the flags; the connections then keep the rows in step when a
    // flag changes elsewhere, and end with p.
    p->refreshSwitches();
    QObject::connect(&ContentOrderPref::seriesArabicFirst(), &ObservableFlag::changed, p, &SettingsPicker::refreshSwitches);
    QObject::connect(&ContentOrderPref::hideArabic(), &ObservableFlag::changed, p, &SettingsPicker::refreshSwitches);
    return p;
}

SettingsPicker* SettingsPicker::language(const QString& current)
{
    QList<SettingsPickerOption> o;
    for (const QString& code : languageCodes())
        o.append({QStringLiteral("language-") + code, AppLocalizations::nativeLanguageLabel(code), QString(), QString(), code,
                  code == current});
    return new SettingsPicker(Language, strings().text("settingsChooseLanguage"), QStringLiteral("\U0001F310"), o);
}

SettingsPicker* SettingsPicker::parental()
{
    const AppLocalizations& l = strings();
    // The result is 0, 1 or 2. A dismissed picker gives an invalid QVariant, whose toInt() is also
    // 0, so a caller has to test isValid() first or dismissal looks like the PIN change. The last
    // two values of the remove row are marked (false) and danger (true).
    QList<SettingsPickerOption> o = {
        {QStringLiteral("parental-change"), l.text("pinChange"), QString(), QStringLiteral("\U0001F511"), 0},
        {QStringLiteral("parental-lock-now"), l.text("parentalLockNow"), QString(), QStringLiteral("\U0001F512"), 1},
        {QStringLiteral("parental-remove"), l.text("pinRemove"), QString(), QStringLiteral("\U0001F513"), 2, false, true},
    };
    return new SettingsPicker(Parental, l.text("parentalTitle"), QStringLiteral("\U0001F512"), o);
}

SettingsPicker* SettingsPicker::engine(bool vod, const QString& current)
{
    const AppLocalizations& l = strings();
    const QString prefix = vod ? QStringLiteral("vod-engine-") : QStringLiteral("live-engine-");
    // An unknown value counts as "auto", so exactly one row is marked and gets the first focus.
    const QString cur = current == QLatin1String("mpv") || current == QLatin1String("media3") ? current : QStringLiteral("auto");
    QList<SettingsPickerOption> o = {
        {prefix + QStringLiteral("auto"), l.text("liveEngineAuto"), l.text(vod ? "vodEngineAutoHint" : "liveEngineAutoHint"),
         QString(), QStringLiteral("auto"), cur == QLatin1String("auto")},
        {prefix + QStringLiteral("mpv"), l.text("liveEngineMpv"), l.text(vod ? "vodEngineMpvHint" : "liveEngineMpvHint"),
         QString(), QStringLiteral("mpv"), cur == QLatin1String("mpv")},
        {prefix + QStringLiteral("media3"), l.text("liveEngineMedia3"),
         l.text(vod ? "vodEngineMedia3Hint" : "liveEngineMedia3Hint"), QString(), QStringLiteral("media3"),
         cur == QLatin1String("media3")},
    };
    return new SettingsPicker(vod ? VodEngine : LiveEngine, l.text(vod ? "vodEngineTitle" : "liveEngineTitle"),
                              vod ? QStringLiteral("\U0001F39E") : QStringLiteral("\u21C4"), o);
}

QVariantList SettingsPicker::options() const
{
    QVariantList out;
    // The value is left out: the view answers with an index, and choose looks the value up.
    for (const SettingsPickerOption& o : _options)
        out.append(QVariantMap{{QStringLiteral("key"), o.key},
                               {QStringLiteral("label"), o.label},
                               {QStringLiteral("hint"), o.hint},
                               {QStringLiteral("icon"), o.icon},
                               {QStringLiteral("marked"), o.marked},
                               {QStringLiteral("danger"), o.danger},
                               {QStringLiteral("isSwitch"), o.isSwitch},
                               {QStringLiteral("on"), o.on}});
    return out;
}

void SettingsPicker::refreshSwitches()
{
    bool any = false;
    for (SettingsPickerOption& o : _options) {
        if (!o.isSwitch)
            continue;
        // A switch key other than order-arabic-first reads hideArabic, so a third switch row needs
        // a case of its own here.
        const bool on = o.key == QLatin1String("order-arabic-first") ? ContentOrderPref::seriesArabicFirst().value()
                                                                      : ContentOrderPref::hideArabic().value();
        any = any || on != o.on;
        o.on = on;
    }
    if (any)
        emit changed();
}

void SettingsPicker::setColumns(int c)
{
    // At least 1, since handleKey uses the column count as the step for Up and Down; 0 would
    // freeze the focus.
    c = std::max(1, c);
    if (c == _columns)
        return;
    _columns = c;
    emit changed();
}

void SettingsPicker::setFocusIndex(int index)
{
    if (index < 0 || index >= _options.size() || index == _focus)
        return;
    _focus = index;
    emit focusIndexChanged();
}

void SettingsPicker::choose(int index)
{
    // A choice is refused while _tail reports that it is in the tail; it learns of releases
    // through keyReleased, so the view has to pass those on.
    if (_closed || index < 0 || index >= _options.size() || _tail.inTail())
        return;
    setFocusIndex(index);
    const SettingsPickerOption& o = _options[index];
    if (o.isSwitch) {
        if (_onSwitch)
            _onSwitch(o.value.toInt());
        refreshSwitches();
        return;
    }
    close(o.value);
}

void SettingsPicker::dismiss() { close(QVariant()); }

void SettingsPicker::close(const QVariant& result)
{
    if (_closed || !_route || !_route->navigator())
        return;
    // A refused pop leaves _closed false, so the picker still takes input and can be closed later.
    if (_route->navigator()->popRoute(_route, result))
        _closed = true;
}

bool SettingsPicker::handleKey(const TvKeyEvent& e)
{
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    if (tvIsBackKey(e.logicalKey)) {
        // Back is consumed in each phase, but only a down event dismisses.
        if (e.isDown())
            dismiss();
        return true;
    }
    if (e.isUp())
        return false;
    // In a right-to-left language the two side keys trade places, so Left steps forward and Right
    // steps back.
    int key = e.logicalKey;
    if (L10nQml::instance().strings().isRightToLeft() && (key == Qt::Key_Left || key == Qt::Key_Right))
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    const int n = int(_options.size());
    int step = 0;
    if (key == Qt::Key_Down)
        step = _columns;
    else if (key == Qt::Key_Up)
        step = -_columns;
    else if (key == Qt::Key_Right && _columns > 1)
        step = 1;
    else if (key == Qt::Key_Left && _columns > 1)
        step = -1;
    else if (key == Qt::Key_Left || key == Qt::Key_Right)
        return true; // a one-column list keeps the focus
    else
        return false;
    // With 3 columns and 10 options, Down from 4 goes to 7, while Down from 8 would reach 11 and
    // leaves the focus where it is; the key counts as handled either way. Right from 2 goes to 3,
    // the start of the next row.
    const int next = _focus + step;
    if (next >= 0 && next < n)
        setFocusIndex(next);
    return true;
}

bool SettingsPicker::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

bool SettingsPicker::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    _tail.released(key);
    // Auto-repeat releases come from a key still held, so they don't go to handleKey; those of a
    // Back key are consumed.
    if (autoRepeat)
        return tvIsBackKey(key);
    return handleKey(TvKeyEvent::make(TvKeyEvent::Up, key, nativeScanCode));
}

QCoro::Task<QVariant> SettingsPicker::show(SettingsPicker* picker, Navigator* navigator)
{
    Navigator* nav = navigator ? navigator : &Navigator::root();
    auto* route = new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/widgets/SettingsPicker.qml")),
                                         {{QStringLiteral("picker"), QVariant::fromValue<QObject*>(picker)}},
                                         QColor(0, 0, 0, kBarrierAlpha));
    // The route becomes the picker's parent and deletes it with itself, so the caller must not
    // delete it or use it after the wait.
    picker->setParent(route);
    picker->attach(route);
    // Copied before the wait, because the picker may be gone with its route when the coroutine
    // resumes.
    const QString key = picker->objectKey();
    qDebug().noquote() << "[Settings] picker" << key;
    auto pushed = nav->push(route);
    const QVariant result = co_await pushed;
    qDebug().noquote() << "[Settings] picker" << key << "closed";
    co_return result;
}
