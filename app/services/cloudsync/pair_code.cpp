/*
 * Filters typed text down to pairing code characters and decides where the cursor goes after an
 * edit.
 */
#include "services/cloudsync/pair_code.h"

#include <algorithm>

namespace PairCode {

const QString& alphabet()
{
    static const QString chars = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    return chars;
}

bool isCodeChar(QChar c) { return alphabet().contains(c); }

QString normalize(const QString& text)
{
    QString out;
    const QString upper = text.toUpper();
    for (const QChar c : upper) {
        // Counts accepted characters only, so skipped ones use up no room: `ab-1cd 234` gives
        // `ABCD23`.
        if (out.size() >= kLength)
            break;
        if (isCodeChar(c))
            out.append(c);
    }
    return out;
}

Edit format(const QString& edited, int cursor)
{
    const QString normal = normalize(edited);
    if (normal == edited)
        return {edited, std::clamp(cursor, 0, int(edited.size()))};
    return {normal, int(normal.size())};
}

} // namespace PairCode
