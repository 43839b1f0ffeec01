#pragma once

// Small text helpers of the text-entry widgets: user-perceived characters
// (grapheme clusters), pasted-text cleaning, and the clipboard and URL
// opener behind interfaces that tests replace.

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace TextEntry {
// Number of grapheme clusters.
int graphemeCount(QStringView text);
// The first `n` grapheme clusters.
QString graphemeLeft(QStringView text, int n);
// The text without its last grapheme cluster.
QString dropLastGrapheme(QStringView text);
// The last `n` grapheme clusters.
QString graphemeRight(QStringView text, int n);
// Runs of CR and LF become one space, other control characters (0x00-0x1F,
// 0x7F) go, and the result is trimmed.
QString cleanPasted(QStringView text);
}

// The system clipboard as plain text.
class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    // The clipboard's text; none on a read error.
    virtual std::optional<QString> readText() = 0;

    static TextClipboard& instance();
    // nullptr restores the system clipboard.
    static void install(TextClipboard* clipboard);
};

// Opening an address in the default application for it.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl& url) = 0;
    // False when nothing could open it; may throw.
    virtual bool open(const QUrl& url) = 0;

    static UrlOpener& instance();
    // nullptr restores the desktop opener.
    static void install(UrlOpener* opener);
};
