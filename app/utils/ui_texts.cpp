/*
 * Answers a text key from the installed lookup first, then from a built-in English table, then
 * with the key itself. The lookup sits in one static object that setUiTextLookup replaces, so a
 * new source takes effect at the next uiText call.
 */
#include "utils/ui_texts.h"

#include <QHash>

namespace {
UiTextLookup& installed()
{
    static UiTextLookup lookup;
    return lookup;
}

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
    if (const UiTextLookup& l = installed()) {
        const QString t = l(key);
        // An empty answer counts as a miss, so a source without the key falls through to English
        // instead of showing a blank.
        if (!t.isEmpty())
            return t;
    }
    return english().value(key, key);
}

void setUiTextLookup(UiTextLookup lookup) { installed() = std::move(lookup); }

QString pinTryAgainInSeconds(int seconds)
{
    QString t = uiText(QStringLiteral("pinTryAgainIn"));
    // With 30 seconds, "Try again in {s} s" becomes "Try again in 30 s".
    t.replace(QStringLiteral("{s}"), QString::number(seconds));
    return t;
}
