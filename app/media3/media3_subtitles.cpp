/*
 * Turns a cue's raw text into a few drawable lines, tells which of them run right to left, and
 * works out font size and insets from the screen. The text, font and placement rules are pure
 * functions; SubtitleKit is their QML face and passes plain ints and single measures on to them.
 * It holds no style of its own: its properties read the shared SubtitlePrefs style on each call,
 * and that notifier's signal is relayed as styleChanged so that bindings refresh.
 */
#include "media3/media3_subtitles.h"

#include <QQmlEngine>

#include <algorithm>

namespace {

bool markOnly(QStringView line)
{
    for (QChar c : line) {
        const char16_t u = c.unicode();
        if (u != 0x20 && u != 0x061C && u != 0x200E && u != 0x200F && !(u >= 0x2066 && u <= 0x2069))
            return false;
    }
    return true;
}

// Characters that give a line no direction: ASCII digits and punctuation, symbols, and the
// Arabic-Indic digits, which lie inside the right-to-left range tested later and so must be
// skipped before it.
bool neutral(char32_t c)
{
    return c <= 0x40 || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0xBF) || (c >= 0x2000 && c <= 0x206F)
        || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9) || (c >= 0x2190 && c <= 0x2BFF)
        || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE00 && c <= 0xFE0F) || c >= 0x1F000;
}

SubtitleSize sizeOf(int v)
{
    return v <= 0 ? SubtitleSize::small : v >= 2 ? SubtitleSize::large : SubtitleSize::medium;
}

} // namespace

QStringList SubtitleText::lines(const QString& cue)
{
    QStringView text(cue);
    if (text.size() > kMaxUnits)
        text = text.first(text.at(kMaxUnits - 1).isHighSurrogate() ? kMaxUnits - 1 : kMaxUnits);
    QStringList out;
    for (QStringView piece : text.tokenize(u'\n')) {
        const QStringView line = piece.trimmed();
        if (line.isEmpty() || markOnly(line))
            continue;
        out << line.toString();
        // Only kept lines count, so blank ones never use up the limit.
        if (out.size() == kMaxLines)
            break;
    }
    return out;
}

bool SubtitleText::isRtlLine(const QString& line)
{
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = line.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && line.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(line.at(i), line.at(i + 1));
            ++i;
        }
        // Explicit direction marks are tested before neutral(), whose 0x2000..0x206F range would
        // otherwise swallow 0x200E and 0x200F.
        if (c == 0x200F || c == 0x061C)
            return true;
        if (c == 0x200E)
            return false;
        if (neutral(c))
            continue;
        return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
    }
    return false;
}

double SubtitleLayoutPolicy::fontPx(SubtitleSize size, double screenHeight)
{
    const double factor = size == SubtitleSize::small ? 0.03 : size == SubtitleSize::large ? 0.05 : 0.038;
    // A height of 1080 at medium gives 41.04; 400 at small gives 12, raised to 16.
    return std::clamp(screenHeight * factor, 16.0, 60.0);
}

double SubtitleLayoutPolicy::sampleFontPx(SubtitleSize size)
{
    return size == SubtitleSize::small ? 18 : size == SubtitleSize::large ? 30 : 22;
}

SubtitleBlockPlacement subtitlePlacement(double w, double h, double safeLeft, double safeRight, double safeBottom,
                                         bool lift, double liftPx)
{
    SubtitleBlockPlacement p;
    // The larger safe margin counts for both sides, so they share one inset.
    p.sideInset = std::max(0.06 * w, std::max(safeLeft, safeRight));
    p.bottomInset = std::max(0.055 * h, safeBottom) + (lift ? liftPx : 0);
    p.maxWidth = std::max(0.8 * w, 240.0);
    return p;
}

SubtitleKit::SubtitleKit()
{
    connect(&SubtitlePrefs::style(), &SubtitleStyleNotifier::changed, this, &SubtitleKit::styleChanged);
}

int SubtitleKit::styleSize() const { return int(SubtitlePrefs::style().value().size); }
QColor SubtitleKit::styleColor() const { return QColor::fromRgba(SubtitleStyle::argbOf(SubtitlePrefs::style().value().color)); }
bool SubtitleKit::styleBox() const { return SubtitlePrefs::style().value().box; }

SubtitleKit& SubtitleKit::instance()
{
    static SubtitleKit kit;
    return kit;
}

SubtitleKit* SubtitleKit::create(QQmlEngine*, QJSEngine*)
{
    // The instance is a function-local static, so the QML engine must not take ownership and
    // delete it.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

double SubtitleKit::fontPx(int size, double screenHeight) const { return SubtitleLayoutPolicy::fontPx(sizeOf(size), screenHeight); }
double SubtitleKit::sampleFontPx(int size) const { return SubtitleLayoutPolicy::sampleFontPx(sizeOf(size)); }
double SubtitleKit::sideInset(double w, double l, double r) const { return subtitlePlacement(w, 0, l, r, 0, false, 0).sideInset; }
double SubtitleKit::bottomInset(double h, double b, bool lift, double liftPx) const
{
    return subtitlePlacement(0, h, 0, 0, b, lift, liftPx).bottomInset;
}
double SubtitleKit::maxWidth(double w) const { return subtitlePlacement(w, 0, 0, 0, 0, false, 0).maxWidth; }
