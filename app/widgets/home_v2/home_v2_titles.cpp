/*
 * Collapses whitespace, then cuts a bracketed year from 1900 to 2099 off the end if a usable title
 * is left.
 */
#include "widgets/home_v2/home_v2_titles.h"

#include <QRegularExpression>

QString stripHomeYear(const QString& title)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression year(QStringLiteral(" [(\\[](?:19|20)\\d{2}[)\\]]$"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z0-9\\x{00C0}-\\x{D7FF}]"));
    QString t = title;
    t.replace(spaces, QStringLiteral(" "));
    t = t.trimmed();
    const QRegularExpressionMatch m = year.match(t);
    if (!m.hasMatch())
        return t;
    const QString part = t.left(m.capturedStart()).trimmed();
    // "M (1931)" stays whole because one character would remain, while "Heat (1995)" becomes
    // "Heat".
    if (part.size() >= 2 && part.contains(letter))
        return part;
    return t;
}
