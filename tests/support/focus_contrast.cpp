#include "support/focus_contrast.h"

#include "support/scene_waits.h"
#include "theme/app_theme.h"

#include <QHash>
#include <QImage>

#include <algorithm>
#include <functional>
#include <vector>

namespace olvotest {

namespace {

double effectiveOpacity(const QQuickItem* item, const QQuickItem* upTo)
{
    double o = 1;
    for (const QQuickItem* it = item; it; it = it->parentItem()) {
        o *= it->opacity();
        if (it == upTo)
            break;
    }
    return o;
}

QColor over(const QColor& top, double alpha, const QColor& bottom)
{
    const auto mix = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

QRectF sceneBox(const QQuickItem* it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); }

} // namespace

TextContrast textContrast(QQuickWindow& window, QQuickItem* control)
{
    TextContrast out;
    if (!control || !waitForRest(&window, window.contentItem()))
        return out;
    const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    if (shot.isNull())
        return out;
    const qreal dpr = shot.devicePixelRatio();

    // The texts shown inside the control, and what to leave out of its face.
    std::vector<QQuickItem*> texts;
    std::vector<QRectF> holes;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
        if (!it->isVisible() || it->opacity() <= 0)
            return;
        const bool text = it->inherits("QQuickText") && !it->property("text").toString().trimmed().isEmpty();
        if (text)
            texts.push_back(it);
        if (text || it->inherits("OlvoIconItem"))
            holes.push_back(sceneBox(it).adjusted(-2, -2, 2, 2));
        for (QQuickItem* c : it->childItems())
            walk(c);
    };
    walk(control);

    // The face: the most common colour inside the control, clear of its
    // edge (a border, a ring) and of its texts and icons.
    const QRectF box = sceneBox(control).adjusted(4, 4, -4, -4);
    // Near colours (a gradient's steps) count together; the face is the
    // mean of the most common bucket.
    struct Bucket {
        int n = 0;
        double r = 0, g = 0, b = 0;
    };
    QHash<QRgb, Bucket> counts;
    for (int y = int(box.top()); y < int(box.bottom()); ++y) {
        for (int x = int(box.left()); x < int(box.right()); ++x) {
            const QPointF p(x + 0.5, y + 0.5);
            if (std::any_of(holes.begin(), holes.end(), [&](const QRectF& h) { return h.contains(p); }))
                continue;
            const QPoint px(int(x * dpr), int(y * dpr));
            if (!shot.rect().contains(px))
                continue;
            const QRgb c = shot.pixel(px);
            Bucket& b = counts[c & 0xFFFCFCFC];
            ++b.n;
            b.r += qRed(c);
            b.g += qGreen(c);
            b.b += qBlue(c);
        }
    }
    if (counts.isEmpty())
        return out;
    Bucket mode;
    for (const Bucket& b : counts)
        if (b.n > mode.n)
            mode = b;
    out.face = QColor(qRound(mode.r / mode.n), qRound(mode.g / mode.n), qRound(mode.b / mode.n));
    out.worst = texts.empty() ? 0 : 21;
    for (QQuickItem* t : texts) {
        const QColor c = t->property("color").value<QColor>();
        const QColor drawn = over(c, c.alphaF() * effectiveOpacity(t, control), out.face);
        const double ratio = AppTheme::contrast(drawn, out.face);
        if (ratio < out.worst) {
            out.worst = ratio;
            out.what = QStringLiteral("\"%1\" in %2 on %3").arg(t->property("text").toString(), drawn.name(), out.face.name());
        }
    }
    return out;
}

const QList<QColor>& sellerAccents()
{
    static const QList<QColor> accents = {
        QColor(0xA8, 0x55, 0xF7), // the built-in accent
        QColor(0x22, 0xC5, 0x5E), // a light green
        QColor(0x1B, 0x5E, 0x20), // a dark green
        QColor(0xFF, 0x3B, 0x3B), // the danger red
        QColor(0xB7, 0x1C, 0x1C), // a dark red
        QColor(0x0D, 0x47, 0xA1), // a dark blue
        QColor(0x00, 0xBC, 0xD4), // a cyan
        QColor(0xFF, 0xD6, 0x00), // a yellow
        QColor(0x76, 0x76, 0x76), // greys either side of the on-colour's turn
        QColor(0x7A, 0x7A, 0x7A),
        QColor(0xFF, 0xFF, 0xFF),
        QColor(0x00, 0x00, 0x00),
    };
    return accents;
}

} // namespace olvotest
