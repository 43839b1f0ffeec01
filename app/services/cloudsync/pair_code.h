#pragma once

// Pairing codes: six characters of a 32-character alphabet without the
// look-alikes I, O, 0 and 1.

#include <QString>

namespace PairCode {

inline constexpr int kLength = 6;
// "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
const QString& alphabet();
bool isCodeChar(QChar c);
// The code characters of `text`, upper-cased, in order, at most six.
QString normalize(const QString& text);

// What a code field holds after one edit.
struct Edit {
    QString text;
    int cursor = 0;
    bool operator==(const Edit&) const = default;
};
// Keeps a code field normalised: an edit whose text is already normal
// stands as typed; otherwise the field gets the normal text with the cursor
// at its end.
Edit format(const QString& edited, int cursor);

} // namespace PairCode
