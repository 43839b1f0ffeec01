#include "design/olvo_glyphs.h"

#include "design/olvo_icons.h"

#include <QQmlEngine>

#include <cmath>

namespace {

// A sign the icon set draws: a symbol outside Latin-1 (where "+" and "×"
// are letters of every font) that names one of its drawings.
bool isDrawnSymbol(char32_t cp)
{
    if (cp <= 0xFF)
        return false;
    const QChar::Category c = QChar::category(cp);
    if (c != QChar::Symbol_Math && c != QChar::Symbol_Other)
        return false;
    return OlvoIcons::find(QString::fromUcs4(&cp, 1)) != nullptr;
}

} // namespace

namespace OlvoGlyphs {

bool hasSymbol(const QString& text)
{
    for (const uint cp : text.toUcs4())
        if (isDrawnSymbol(char32_t(cp)))
            return true;
    return false;
}

QString styled(const QString& text, const QColor& color, int pixelSize)
{
    const int side = std::max(1, pixelSize);
    QString out;
    out.reserve(text.size() * 2);
    for (const uint code : text.toUcs4()) {
        const char32_t cp = char32_t(code);
        if (isDrawnSymbol(cp)) {
            out += QStringLiteral("<img src=\"image://%1/%2/%3\" width=\"%4\" height=\"%4\" style=\"vertical-align: middle\">")
                       .arg(QLatin1String(kProviderId))
                       .arg(uint(cp), 0, 16)
                       .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                       .arg(side);
            continue;
        }
        switch (cp) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\n': out += QLatin1String("<br>"); break;
        // Runs of spaces keep their width, as in plain text; a line may
        // still break at the first space of a run.
        case ' ': out += out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1String("&nbsp;")) ? QStringLiteral("&nbsp;") : QStringLiteral(" "); break;
        default: out += QString::fromUcs4(&cp, 1);
        }
    }
    return out;
}

void installProvider(QQmlEngine* engine)
{
    if (engine && !engine->imageProvider(QLatin1String(kProviderId)))
        engine->addImageProvider(QLatin1String(kProviderId), new OlvoGlyphImages);
}

} // namespace OlvoGlyphs

OlvoGlyphImages::OlvoGlyphImages() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage OlvoGlyphImages::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    bool ok = parts.size() == 2;
    const char32_t cp = ok ? char32_t(parts[0].toUInt(&ok, 16)) : 0;
    const QColor color = QColor::fromRgba(ok ? parts[1].toUInt(&ok, 16) : 0);
    // Drawn at twice the label's size: crisp on a dense screen too.
    const int asked = std::max(requestedSize.width(), requestedSize.height());
    const int side = asked > 0 ? 2 * asked : 48;
    const QImage image = ok ? OlvoIcons::render(QString::fromUcs4(&cp, 1), side, color) : QImage();
    if (size)
        *size = image.size();
    return image;
}

OlvoGlyphsQml* OlvoGlyphsQml::create(QQmlEngine* engine, QJSEngine*)
{
    // The pictures it names come from the engine's glyph provider.
    OlvoGlyphs::installProvider(engine);
    static OlvoGlyphsQml* one = new OlvoGlyphsQml;
    QQmlEngine::setObjectOwnership(one, QQmlEngine::CppOwnership);
    return one;
}
