#include "l10n/l10n_qml.h"

#include <QJSEngine>
#include <QJSValue>
#include <QQmlEngine>

#include <cmath>

namespace {

QString valueText(const QVariant& v)
{
    // Numbers from JavaScript arrive as doubles.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
    }
    return v.toString();
}

} // namespace

L10nQml::L10nQml()
    : _strings(AppLocalizations::forLanguageCode(QStringLiteral("en")))
{
}

L10nQml& L10nQml::instance()
{
    static L10nQml* shared = new L10nQml;
    return *shared;
}

L10nQml* L10nQml::create(QQmlEngine*, QJSEngine*)
{
    L10nQml* s = &instance();
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

void L10nQml::setLanguage(const QString& code)
{
    AppLocalizations next = AppLocalizations::forLanguageCode(code);
    if (next.languageCode() == _strings.languageCode())
        return;
    _strings = next;
    emit languageChanged();
}

QString L10nQml::fill(const QString& key, const QVariant& values) const
{
    QList<QPair<QString, QString>> pairs;
    const QVariant v = values.typeId() == qMetaTypeId<QJSValue>() ? values.value<QJSValue>().toVariant() : values;
    if (v.typeId() == QMetaType::QVariantList) {
        const QVariantList list = v.toList();
        for (const QVariant& item : list) {
            const QVariantList pair = item.toList();
            if (pair.size() == 2)
                pairs.append({pair[0].toString(), valueText(pair[1])});
        }
    }
    if (pairs.isEmpty()) {
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            pairs.append({it.key(), valueText(it.value())});
    }
    return _strings.fill(key, pairs);
}
