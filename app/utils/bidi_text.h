#pragma once

// Texts that mix directions: a name or a title of either direction set
// inside a sentence, and a whole line read in the interface's direction.
//
// Both C++ and QML use these (QML through `L10n.isolated(run)` and
// `L10n.s.directed(line)`), so every screen isolates the same way.

#include <QString>
#include <QStringList>

namespace bidi {

// `run` between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL
// ISOLATE: it takes the direction of its own first strong letter and
// neither reorders the text around it nor is reordered by it ("Sport TV
// (HD)" stays whole inside an Arabic sentence, an Arabic name keeps its
// place in an English one). An empty run stays empty; a run that is one
// isolate already is returned as it is.
QString isolated(const QString& run);

// `line` as a paragraph of the interface's direction: a line that starts
// with a Latin word ("OK: …", "Vantu Player …") in an Arabic interface
// still reads from the right, and one that starts with an Arabic name in a
// left-to-right interface from the left. A zero-width mark (U+200F or
// U+200E) goes in front only when the line's own first strong letter
// (isolates skipped) would read it the other way; a line that already
// reads the right way, and an empty one, stay as they are.
QString directed(const QString& line, bool rightToLeft);

// `parts` joined by `separator` into one line of the interface's
// direction. When a part holds letters of the other direction, each part
// is isolated and the line directed, so the parts keep their order from
// the reading side ("News · متبقي 3 د" reads "News" first in Arabic);
// otherwise the plain join.
QString joined(const QStringList& parts, const QString& separator, bool rightToLeft);

} // namespace bidi
