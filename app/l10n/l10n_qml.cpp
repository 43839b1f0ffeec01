/*
 * Holds the one language object that QML and C++ share, and turns the loosely typed values a view
 * passes into the text for a key. A language change swaps the stored texts, then the application's
 * layout direction, and only then signals, so bindings that run again read the new state. Filling
 * a text first unpacks the values into name and value pairs, then tries a formatter registered for
 * the key. When there is none, or it declines the values, plain placeholder replacement takes
 * over.
 */
#include "l10n/l10n_qml.h"

#include "utils/bidi_text.h"

#include <QDebug>

#include <QJSEngine>
#include <QJSValue>
#include <QQmlEngine>

#include <QGuiApplication>
#include <QHash>

#include <cmath>
#include <functional>
#include <optional>

namespace {

QString valueText(const QVariant& v)
{
    // Numbers from JavaScript arrive as doubles.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // Below 9.0e15 a double holds whole numbers exactly, so the cast loses nothing: 5.0
        // becomes "5", while 2.5 goes on to the general conversion.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
    }
    return v.toString();
}

// The placeholder values a view passed, by name.
struct FillArgs {
    QHash<QString, QVariant> values;
    // Empty for a missing name, text that is no number, a fraction or a magnitude above 2.0e9.
    // That bound lies inside the range of int, which keeps the cast defined; 90.0 gives 90, 1.5
    // gives nothing.
    std::optional<int> integer(const QString& name) const
    {
        const QVariant v = values.value(name);
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d) || d != std::trunc(d) || std::abs(d) > 2.0e9)
            return std::nullopt;
        return static_cast<int>(d);
    }
    QString text(const QString& name) const { return valueText(values.value(name)); }
};

// Keys whose C++ accessor formats its values (two-digit minutes, signs,
// isolation of a name): QML gets the same texts through them.
using Formatter = std::function<std::optional<QString>(const AppLocalizations&, const FillArgs&)>;
const QHash<QString, Formatter>& formatters()
{
    // Built on the first call and kept. A formatter returns nullopt to decline its values, which
    // sends fill() on to plain replacement.
    static const QHash<QString, Formatter> table = {
        {QStringLiteral("homeHrMinLeft"),
         [](const AppLocalizations& l, const FillArgs& a) -> std::optional<QString> {
             const auto h = a.integer(QStringLiteral("h")), m = a.integer(QStringLiteral("m"));
             if (!h || !m)
                 return std::nullopt;
             return l.homeHrMinLeft(*h, *m);
         }},
        {QStringLiteral("subTimeLeftHours"),
         [](const AppLocalizations& l, const FillArgs& a) -> std::optional<QString> {
             const auto h = a.integer(QStringLiteral("h")), m = a.integer(QStringLiteral("m"));
             if (!h || !m)
                 return std::nullopt;
             return l.subTimeLeftHours(*h, *m);
         }},
        {QStringLiteral("catchupShiftValue"),
         [](const AppLocalizations& l, const FillArgs& a) -> std::optional<QString> {
             const auto h = a.integer(QStringLiteral("h"));
             if (!h)
                 return std::nullopt;
             return l.catchupShiftValue(*h);
         }},
        {QStringLiteral("connClockOff"),
         [](const AppLocalizations& l, const FillArgs& a) -> std::optional<QString> {
             const auto m = a.integer(QStringLiteral("m"));
             if (!m)
                 return std::nullopt;
             return l.connClockOff(*m);
         }},
        {QStringLiteral("favSimilarConfirmBody"),
         [](const AppLocalizations& l, const FillArgs& a) -> std::optional<QString> {
             // Only presence is tested, so an empty name is still formatted.
             if (!a.values.contains(QStringLiteral("name")))
                 return std::nullopt;
             return l.favSimilarConfirmBody(a.text(QStringLiteral("name")));
         }},
    };
    return table;
}

} // namespace

L10nQml::L10nQml()
    : _strings(AppLocalizations::forLanguageCode(QStringLiteral("en")))
{
}

L10nQml& L10nQml::instance()
{
    // Never deleted, so references to it stay valid until the process ends.
    static L10nQml* shared = new L10nQml;
    return *shared;
}

L10nQml* L10nQml::create(QQmlEngine*, QJSEngine*)
{
    L10nQml* s = &instance();
    // Without this the engine could take ownership and delete the object that C++ code still uses.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

void L10nQml::setLanguage(const QString& code)
{
    AppLocalizations next = AppLocalizations::forLanguageCode(code);
    // Compares normalised codes: "no" while "nb" is active changes nothing and emits nothing.
    if (next.languageCode() == _strings.languageCode())
        return;
    // Must precede the direction call below, which reads the language from here.
    _strings = next;
    // The whole application mirrors with the language: every view and the
    // key router read the application's direction.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(layoutDirection());
    qDebug().noquote() << "[L10n] language" << _strings.languageCode();
    emit languageChanged();
}

QString L10nQml::isolated(const QString& run) const { return bidi::isolated(run); }

QString L10nQml::directed(const QString& line) const { return bidi::directed(line, rightToLeft()); }

QString L10nQml::partsThatFit(const QString& line) const
{
    const QString separator = QStringLiteral(" \u00B7 ");
    QStringList parts = line.split(separator);
    QStringList variants;
    // "A · B · C" yields "A · B · C", "A · B" and "A", longest first. An empty line splits into
    // one empty part, so the result is empty.
    while (!parts.isEmpty()) {
        variants.append(parts.join(separator));
        parts.removeLast();
    }
    return variants.join(QChar(0x9C));
}

QString L10nQml::fill(const QString& key, const QVariant& values) const
{
    QList<QPair<QString, QVariant>> given;
    // A JavaScript object or array can arrive wrapped in a QJSValue; unwrapping makes it a map or
    // a list that the code below can tell apart.
    const QVariant v = values.typeId() == qMetaTypeId<QJSValue>() ? values.value<QJSValue>().toVariant() : values;
    if (v.typeId() == QMetaType::QVariantList) {
        const QVariantList list = v.toList();
        for (const QVariant& item : list) {
            const QVariantList pair = item.toList();
            // Entries that are not exactly a name and a value are skipped.
            if (pair.size() == 2)
                given.append({pair[0].toString(), pair[1]});
        }
    }
    if (given.isEmpty()) {
        const QVariantMap map = v.toMap();
        // A QVariantMap iterates in key order, not in the order the view wrote. A view that needs
        // a certain replacement order has to pass a list.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            given.append({it.key(), it.value()});
    }
    if (const auto f = formatters().constFind(key); f != formatters().constEnd()) {
        FillArgs args;
        // If a name is given twice, the later value wins here.
        for (const auto& [name, value] : given)
            args.values.insert(name, value);
        if (const std::optional<QString> formatted = f.value()(_strings, args))
            return *formatted;
    }
    QList<QPair<QString, QString>> pairs;
    for (const auto& [name, value] : given)
        pairs.append({name, valueText(value)});
    return _strings.fill(key, pairs);
}
