/*
 * Counts and cuts text by grapheme cluster, so that a letter and its combining marks stay
 * together, and cleans pasted text. Cutting from the right is built from counting and cutting from
 * the left. Clipboard and URL access go through `instance`, which prefers the object set by
 * `install` and otherwise returns a built-in default.
 */
#include "utils/text_entry.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

namespace TextEntry {

namespace {
// Offsets of the grapheme boundaries after position 0.
template <typename F>
void forEachBoundary(QStringView text, F f)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype pos;
    // The finder returns -1 past the last boundary, which ends the loop.
    while ((pos = finder.toNextBoundary()) > 0) {
        if (!f(pos))
            return;
    }
}
}

int graphemeCount(QStringView text)
{
    int n = 0;
    forEachBoundary(text, [&](qsizetype) {
        ++n;
        return true;
    });
    return n;
}

QString graphemeLeft(QStringView text, int n)
{
    if (n <= 0)
        return {};
    // Stays at the full size when the text has fewer than `n` clusters.
    qsizetype end = text.size();
    int count = 0;
    forEachBoundary(text, [&](qsizetype pos) {
        if (++count == n) {
            end = pos;
            return false;
        }
        return true;
    });
    return text.left(end).toString();
}

QString dropLastGrapheme(QStringView text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    finder.toEnd();
    // Seen from the end, the previous boundary is where the last cluster starts.
    const qsizetype start = finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, start)).toString();
}

QString graphemeRight(QStringView text, int n)
{
    const int total = graphemeCount(text);
    if (n >= total)
        return text.toString();
    const QString head = graphemeLeft(text, total - n);
    // The head's size is in UTF-16 units, so it serves directly as the offset. With 5 clusters and
    // `n` = 2, the head holds 3 and the last 2 remain.
    return text.mid(head.size()).toString();
}

QString cleanPasted(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n') {
            // Only the first CR or LF of a run adds a space: "a\r\n\nb" gives "a b".
            if (!inBreak)
                out.append(QLatin1Char(' '));
            inBreak = true;
            continue;
        }
        inBreak = false;
        if (u < 0x20 || u == 0x7F)
            continue;
        out.append(c);
    }
    return out.trimmed();
}

} // namespace TextEntry

namespace {

class SystemClipboard final : public TextClipboard {
public:
    std::optional<QString> readText() override
    {
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb)
            return std::nullopt;
        return cb->text();
    }
};

class DesktopOpener final : public UrlOpener {
public:
    // Checks only the form of the address, not whether an application handles it.
    bool canOpen(const QUrl& url) override { return url.isValid() && !url.scheme().isEmpty(); }
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

// Not owned: `install` just stores the pointer, so the object must outlive its use here.
TextClipboard* g_clipboard = nullptr;
UrlOpener* g_opener = nullptr;

} // namespace

TextClipboard& TextClipboard::instance()
{
    static SystemClipboard system;
    return g_clipboard ? *g_clipboard : system;
}

void TextClipboard::install(TextClipboard* clipboard) { g_clipboard = clipboard; }

UrlOpener& UrlOpener::instance()
{
    static DesktopOpener desktop;
    return g_opener ? *g_opener : desktop;
}

void UrlOpener::install(UrlOpener* opener) { g_opener = opener; }
