/*
 * Looks a text up in the current UI language first and in a small built-in English table second.
 * The PIN waiting text goes through the same lookup and then has its number filled in.
 */
#include "l10n/ui_texts.h"

#include "l10n/l10n_qml.h"

#include <QHash>

namespace {
const QHash<QString, QString>& english()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("pinChoose"), QStringLiteral("Choose a 4-digit PIN")},
        {QStringLiteral("pinConfirm"), QStringLiteral("Confirm your PIN")},
        {QStringLiteral("pinEnterToContinue"), QStringLiteral("Enter your PIN")},
        {QStringLiteral("pinMismatch"), QStringLiteral("The PINs did not match – try again")},
        {QStringLiteral("pinWrong"), QStringLiteral("Wrong PIN")},
        {QStringLiteral("pinTryAgainIn"), QStringLiteral("Try again in {s} s")},
        {QStringLiteral("supportTitle"), QStringLiteral("Support")},
        {QStringLiteral("macLabel"), QStringLiteral("MAC:")},
    };
    return table;
}
}

QString uiText(const QString& key)
{
    const QString t = L10nQml::instance().strings().text(key); // the current UI language
    // A key the tables do not hold yet answers itself there.
    if (t.isEmpty() || t == key)
        return english().value(key, key);
    return t;
}

QString pinTryAgainInSeconds(int seconds)
{
    // The placeholder is replaced after the lookup, so each translation must keep "{s}" literally
    // for the number to appear. In English, 30 gives "Try again in 30 s".
    QString t = uiText(QStringLiteral("pinTryAgainIn"));
    t.replace(QStringLiteral("{s}"), QString::number(seconds));
    return t;
}
