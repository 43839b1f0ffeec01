#pragma once

#include "utils/text_classes.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <utility>

// What counts as Arabic for the "hide Arabic content" and "Arabic content
// first" switches: an item (by its category and name), a category name, or
// the search key of a record in the names index.
//
// Two character classes are used and must not be merged:
// - an Arabic letter: the Arabic block without its punctuation, digits,
//   tatweel and combining marks, plus the Supplement, Extended-A and the
//   presentation forms;
// - an Arabic-script character: every code point of the Arabic block, the
//   Supplement and the presentation forms (Extended-A excluded).

// Number of Arabic letters in `text`, counting stops at 2.
int arabicLetterCount(QStringView text);
// A leading "ar", "arab" or "arabic" word (any case) after spaces, "(", "["
// or "|", not glued to digits, an apostrophe or other non-ASCII letters.
bool hasArabicTag(QStringView text);
// The same rule as `ArabicContent::isArabicName`, on the UTF-8 bytes
// [start, end) of one normalised search key inside the names index.
bool keyBytesAreArabic(QByteArrayView bytes, qsizetype start, qsizetype end);

// The two character classes (utils/text_classes.h).
using textclass::isArabicLetter;
using textclass::isArabicScriptChar;

// The memos are for the UI thread only; the free functions above are safe
// anywhere.
class ArabicContent {
public:
    static bool isArabicCategory(const QString& category);
    static bool isArabicName(QStringView name);
    static bool isArabicItem(const QString& category, QStringView name)
    {
        return isArabicCategory(category) || isArabicName(name);
    }

    // The list without Arabic items; the very same list when nothing is
    // removed. `C` has `groupTitle` and `name` texts (the shared channel
    // model). A list passed again (same shared data) is answered from a memo.
    template <class C>
    static QList<C> filterChannels(const QList<C>& list);

    // The names without Arabic categories; the very same list when nothing
    // is removed.
    static QStringList filterCategoryNames(const QStringList& names);
    // The distinct names that are Arabic categories, in list order.
    static QStringList arabicCategorySet(const QStringList& names);

    static qsizetype _catMemoSize();

private:
    static QHash<QString, bool>& _catMemo();

    // Stands in for a weak map from list identity to result: entries are
    // keyed by the list's shared data and hold a reference to it, so a key
    // cannot be reused while it is stored; a handful of recent lists are kept.
    template <class C>
    struct ListMemo {
        struct Entry {
            QList<C> input;
            QList<C> result;
        };
        std::deque<Entry> entries;
    };
    static constexpr size_t kListMemoEntries = 8;
};

template <class C>
QList<C> ArabicContent::filterChannels(const QList<C>& list)
{
    if (list.isEmpty())
        return list;
    static ListMemo<C> memo; // "arabicVisible"
    for (const auto& e : memo.entries)
        if (e.input.constData() == list.constData() && e.input.size() == list.size())
            return e.result;

    QList<C> result;
    bool removed = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const C& c = list.at(i);
        const bool arabic = isArabicItem(c.groupTitle, c.name);
        if (!removed) {
            if (!arabic)
                continue;
            removed = true;
            result.reserve(list.size() - 1);
            result.append(list.mid(0, i));
            continue;
        }
        if (!arabic)
            result.append(c);
    }
    if (!removed)
        result = list;
    if (memo.entries.size() >= kListMemoEntries)
        memo.entries.pop_front();
    memo.entries.push_back({list, result});
    return result;
}
