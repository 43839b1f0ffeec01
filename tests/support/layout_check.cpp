#include "support/layout_check.h"

#include "design/olvo_glyphs.h"
#include "design/olvo_icons.h"
#include "l10n/l10n_qml.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace olvotest {

namespace {

// Rounding of layouts and anchors: a text may touch its box by a pixel.
constexpr double kSlack = 1.0;

bool within(const QRectF& inner, const QRectF& outer, double slack = kSlack)
{
    return inner.left() >= outer.left() - slack && inner.right() <= outer.right() + slack
           && inner.top() >= outer.top() - slack && inner.bottom() <= outer.bottom() + slack;
}

QRectF sceneRectOf(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

bool isText(const QQuickItem* item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

QString shownText(const QQuickItem* item)
{
    if (item->inherits("QQuickTextInput"))
        return item->property("displayText").toString();
    return item->property("text").toString();
}

// Characters that leave ink: not spaces, marks of direction or controls.
int inkCount(const QString& s)
{
    int n = 0;
    for (const QChar c : s) {
        switch (c.category()) {
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
        case QChar::Other_Format:
            break;
        default:
            if (c != QChar(0x2026))
                ++n;
        }
    }
    return n;
}

QString typeName(const QObject* o)
{
    QString name = QString::fromLatin1(o->metaObject()->className());
    static const QRegularExpression qmlSuffix(QStringLiteral("_QMLTYPE_\\d+$|_QML_\\d+$"));
    name.remove(qmlSuffix);
    if (name.startsWith(QLatin1String("QQuick")))
        name = name.mid(6);
    return name;
}

QString describe(const QQuickItem* item)
{
    QString what = item->objectName().isEmpty() ? typeName(item) : item->objectName();
    if (item->objectName().isEmpty()) {
        for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            if (!up->objectName().isEmpty()) {
                what += QStringLiteral(" in ") + up->objectName();
                break;
            }
        }
    }
    if (isText(item)) {
        QString text = shownText(item).simplified();
        if (text.size() > 48)
            text = text.left(47) + QChar(0x2026);
        what += QStringLiteral(" \"") + text + QLatin1Char('"');
    }
    const QRectF r = sceneRectOf(item);
    what += QStringLiteral(" at %1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return what;
}

bool hasEnabledHandler(const QQuickItem* item, const char* className)
{
    const QObjectList kids = item->children();
    return std::any_of(kids.begin(), kids.end(), [className](const QObject* o) {
        return !qobject_cast<const QQuickItem*>(o) && o->inherits(className) && o->property("enabled").toBool();
    });
}

bool hasLatinLetter(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isLetter() && c.script() == QChar::Script_Latin; });
}

bool hasRightToLeftLetter(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) {
        const QChar::Direction d = c.direction();
        return d == QChar::DirR || d == QChar::DirAL;
    });
}

// Whether `item` lays out mirrored (its effective LayoutMirroring).
bool mirrored(QQuickItem* item)
{
    QQmlContext* context = qmlContext(item);
    if (!context)
        return false;
    return QQmlProperty::read(item, QStringLiteral("LayoutMirroring.enabled"), context).toBool();
}

// Whether `item` stands in a part kept left to right on purpose: under an
// item that turns mirroring off for all it holds (a player screen, a
// number pad).
bool keptLeftToRight(QQuickItem* item)
{
    for (QQuickItem* up = item; up; up = up->parentItem()) {
        QQmlContext* context = qmlContext(up);
        if (!context)
            continue;
        if (QQmlProperty::read(up, QStringLiteral("LayoutMirroring.childrenInherit"), context).toBool()
            && !QQmlProperty::read(up, QStringLiteral("LayoutMirroring.enabled"), context).toBool())
            return true;
    }
    return false;
}

// Whether `item` is anchored across: to a side, its middle, or filling or
// centred in another item. The anchor lines are read as Qt keeps them (an
// item and which line of it).
bool anchoredAcross(QQuickItem* item)
{
    const QObject* anchors = item->property("anchors").value<QObject*>();
    if (!anchors)
        return false;
    if (anchors->property("fill").value<QQuickItem*>() || anchors->property("centerIn").value<QQuickItem*>())
        return true;
    struct AnchorLine {
        QQuickItem* item;
        int line;
    };
    for (const char* side : {"left", "right", "horizontalCenter"}) {
        const QVariant v = anchors->property(side);
        if (v.metaType().sizeOf() == qsizetype(sizeof(AnchorLine)) && static_cast<const AnchorLine*>(v.constData())->item)
            return true;
    }
    return false;
}

// An item that the keys can focus.
bool takesFocus(const QQuickItem* item)
{
    if (!item->isEnabled())
        return false;
    return item->activeFocusOnTab()
           || (item->inherits("QQuickControl") && item->property("focusPolicy").toInt() != Qt::NoFocus);
}

// An item that takes clicks or the focus by itself.
bool takesInput(const QQuickItem* item)
{
    if (!item->isEnabled())
        return false;
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickMouseArea") || item->activeFocusOnTab())
        return true;
    if (item->inherits("QQuickControl") && item->property("focusPolicy").toInt() != Qt::NoFocus)
        return true;
    return hasEnabledHandler(item, "QQuickTapHandler");
}

// A box that labels what it holds as one control: a control itself, or an
// item a click area fills.
bool labelsAsControl(const QQuickItem* item)
{
    if (isText(item))
        return false;
    if (takesInput(item))
        return true;
    const QRectF own(0, 0, item->width(), item->height());
    if (own.isEmpty())
        return false;
    const QList<QQuickItem*> kids = item->childItems();
    return std::any_of(kids.begin(), kids.end(), [&](const QQuickItem* c) {
        return c->inherits("QQuickMouseArea") && c->isVisible() && c->isEnabled()
               && within(own, c->mapRectToItem(item, QRectF(0, 0, c->width(), c->height())));
    });
}

struct Context {
    double opacity = 1;
    std::optional<QRectF> clip;     // the clipping ancestors' boxes, intersected
    std::vector<QRectF> flickViews; // the views of the Flickables it scrolls in
    const QQuickItem* control = nullptr;
    QRectF controlRect;
    // The Rows an item stands in, each with the child of it that holds the item.
    std::vector<std::pair<const QQuickItem*, const QQuickItem*>> rows;
};

struct DrawnText {
    QQuickItem* item;
    QRectF rect; // the part drawn
    QString text;
    std::vector<std::pair<const QQuickItem*, const QQuickItem*>> rows;
    const QQuickItem* control;
    bool faint; // a watermark (a missing poster's big initial): the backdrop of what is over it
    QRectF ink; // the part its words take (see inkOf)
};

// Where a text's words are drawn across, in the scene: inside its
// paddings, as wide as its widest line, at the side its alignment puts
// them; down, the box its lines take.
QRectF inkOf(const QQuickItem* text, const QRectF& drawn)
{
    const double left = text->property("leftPadding").toDouble();
    const double right = text->property("rightPadding").toDouble();
    const double room = std::max(0.0, text->width() - left - right);
    const double w = std::min(room, text->property("contentWidth").toDouble());
    const int align = text->property("effectiveHorizontalAlignment").toInt();
    double x = left;
    if (align & Qt::AlignRight)
        x = left + room - w;
    else if (align & Qt::AlignHCenter)
        x = left + (room - w) / 2;
    const QRectF across = text->mapRectToScene(QRectF(x, 0, w, text->height()));
    return QRectF(across.left(), drawn.top(), across.width(), drawn.height()).intersected(drawn);
}

// An icon of the app's set, or a picture that has loaded.
struct DrawnPicture {
    QQuickItem* item;
    QRectF rect; // the part drawn
    bool icon;
    std::vector<std::pair<const QQuickItem*, const QQuickItem*>> rows;
    const QQuickItem* control;
};

// A box's outline: a rectangle's visible border.
struct DrawnBorder {
    QQuickItem* item;
    QRectF rect;
    QRectF seen; // the part inside its clipping boxes and the window
    double width;
};

bool drawsBorder(const QQuickItem* item, double opacity)
{
    if (!item->inherits("QQuickRectangle") || opacity < 0.1)
        return false;
    const QObject* border = item->property("border").value<QObject*>();
    if (!border)
        return false;
    const double width = border->property("width").toDouble();
    const QColor color = border->property("color").value<QColor>();
    // A border never set reads as 1 wide and black, and draws nothing.
    const bool unset = width == 1 && color == QColor(Qt::black);
    return !unset && width >= 1 && color.alphaF() >= 0.1 && item->width() > 0 && item->height() > 0;
}

bool isIcon(const QQuickItem* item)
{
    return item->inherits("OlvoIconItem") && !item->property("icon").toString().isEmpty();
}

bool isPicture(const QQuickItem* item)
{
    return item->inherits("QQuickImage") && item->property("status").toInt() == 1 /* Image.Ready */;
}

// What a picture paints of its box: a fitted picture leaves bands at two
// sides, centred as Image places it.
QRectF pictureRect(const QQuickItem* item)
{
    const QRectF box = sceneRectOf(item);
    if (!item->inherits("QQuickImage"))
        return box;
    const double w = item->property("paintedWidth").toDouble();
    const double h = item->property("paintedHeight").toDouble();
    if (w <= 0 || h <= 0 || (w >= item->width() && h >= item->height()))
        return box;
    const QRectF painted = item->mapRectToScene(
        QRectF((item->width() - std::min(w, item->width())) / 2, (item->height() - std::min(h, item->height())) / 2,
               std::min(w, item->width()), std::min(h, item->height())));
    return painted;
}

double sceneOpacity(const QQuickItem* item)
{
    double o = 1;
    for (const QQuickItem* up = item; up; up = up->parentItem())
        o *= up->opacity();
    return o;
}

// Whether `item` paints a face that hides what lies under it: a filled
// box or a loaded picture, mostly opaque, or a scrim that dims it.
bool hidesBelow(const QQuickItem* item)
{
    if (!item->isVisible() || sceneOpacity(item) < 0.5)
        return false;
    if (item->inherits("QQuickRectangle")) {
        if (item->property("gradient").value<QObject*>())
            return true;
        // A scrim dims what lies under it into the background.
        return item->property("color").value<QColor>().alphaF() >= 0.3;
    }
    return isPicture(item) && item->property("fillMode").toInt() != 1 /* PreserveAspectFit leaves bands */;
}

// Children in the order they are painted: by z, then as listed.
QList<QQuickItem*> paintOrder(const QQuickItem* item)
{
    QList<QQuickItem*> kids = item->childItems();
    std::stable_sort(kids.begin(), kids.end(), [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    return kids;
}

bool faceCovers(const QQuickItem* item, const QQuickItem* skip, const QRectF& region)
{
    if (item == skip || !item->isVisible())
        return false;
    if (hidesBelow(item) && within(region, sceneRectOf(item), 0.5))
        return true;
    const QList<QQuickItem*> kids = item->childItems();
    return std::any_of(kids.begin(), kids.end(), [&](const QQuickItem* k) { return faceCovers(k, skip, region); });
}

// Whether one of `a` and `b` lies under a face the other's side paints
// over `region`: a panel or dialog over a screen, a header over a list
// scrolled under it. Then only the upper one is seen there.
bool oneHidden(const QQuickItem* a, const QQuickItem* b, const QRectF& region)
{
    const QQuickItem* common = a->parentItem();
    while (common && common != b && !common->isAncestorOf(b))
        common = common->parentItem();
    if (!common)
        return false;
    const auto branch = [common](const QQuickItem* it) {
        while (it->parentItem() != common)
            it = it->parentItem();
        return it;
    };
    const QQuickItem* branchA = a == common ? nullptr : branch(a);
    const QQuickItem* branchB = b == common ? nullptr : branch(b);
    if (!branchA || !branchB)
        return false;
    if (branchA == branchB) // one holds the other: the face is under the holder's text's own branch
        return false;
    const QList<QQuickItem*> order = paintOrder(common);
    const qsizetype ia = order.indexOf(const_cast<QQuickItem*>(branchA));
    const qsizetype ib = order.indexOf(const_cast<QQuickItem*>(branchB));
    const bool aBelow = ia < ib;
    const qsizetype from = std::min(ia, ib) + 1;
    const qsizetype to = std::max(ia, ib);
    const QQuickItem* upper = aBelow ? b : a;
    for (qsizetype i = from; i <= to; ++i)
        if (faceCovers(order.at(i), upper, region))
            return true;
    return false;
}

class Walk {
public:
    Walk(QQuickWindow& window, const LayoutCheckOptions& options)
        : _window(QRectF(0, 0, window.width(), window.height()))
        , _options(options)
    {
    }

    void item(QQuickItem* it, const Context& up)
    {
        if (!it->isVisible() || _options.outOfViewOnPurpose.contains(it->objectName()))
            return;
        Context ctx = up;
        ctx.opacity *= it->opacity();
        if (ctx.opacity <= 0.001)
            return;
        const QRectF box = sceneRectOf(it);
        if (isText(it))
            text(it, ctx);
        else if (isIcon(it) || isPicture(it))
            picture(it, ctx);
        else if (drawsBorder(it, ctx.opacity))
            _borders.push_back({it, box, box.intersected(region(ctx)), it->property("border").value<QObject*>()->property("width").toDouble()});
        if (takesInput(it) && (it->width() <= 0 || it->height() <= 0))
            add(LayoutFault::controlNoSize, it);
        if (takesFocus(it))
            _focusableShown = true;
        if (_options.readingSide)
            readingSide(it);

        if (it->clip())
            ctx.clip = ctx.clip ? ctx.clip->intersected(box) : box;
        if (it->inherits("QQuickFlickable"))
            ctx.flickViews.push_back(box);
        if (labelsAsControl(it)) {
            ctx.control = it;
            ctx.controlRect = box;
        }
        const bool row = it->inherits("QQuickRow") || it->inherits("QQuickRowLayout");
        const QList<QQuickItem*> kids = it->childItems();
        for (QQuickItem* kid : kids) {
            Context inner = ctx;
            if (row)
                inner.rows.emplace_back(it, kid);
            item(kid, inner);
        }
    }

    std::vector<LayoutFinding> finish(QQuickWindow& window)
    {
        overlaps();
        focus(window);
        return std::move(_found);
    }

private:
    void add(LayoutFault f, QQuickItem* it, QQuickItem* other = nullptr, const QString& note = {})
    {
        QString what = describe(it);
        if (other)
            what += QStringLiteral(" and ") + describe(other);
        if (!note.isEmpty())
            what += QStringLiteral(" (") + note + QLatin1Char(')');
        _found.push_back({f, it, other, what});
    }

    // A Column places its children by y alone: one narrower than the
    // column stays at x 0, the far side of a mirrored layout, unless it is
    // anchored or placed.
    void readingSide(QQuickItem* it)
    {
        const QQuickItem* column = it->parentItem();
        if (!column || !column->inherits("QQuickColumn") || !mirrored(it))
            return;
        const bool placed = (isText(it) && inkCount(shownText(it)) > 0) || labelsAsControl(it) || it->inherits("QQuickRow");
        if (placed && it->width() > 0 && it->x() <= 0.5 && it->width() < column->width() - 4 && !anchoredAcross(it))
            add(LayoutFault::itemAgainstReading, it);
    }

    QRectF region(const Context& ctx) const { return ctx.clip ? ctx.clip->intersected(_window) : _window; }

    void text(QQuickItem* it, const Context& ctx)
    {
        const QString shown = shownText(it);
        const int ink = inkCount(shown);
        if (ink == 0)
            return;
        if (it->width() <= 0) {
            add(LayoutFault::textNoWidth, it);
            return;
        }
        if (it->property("contentWidth").toDouble() <= 0) {
            add(LayoutFault::textNoWidth, it, nullptr, QStringLiteral("nothing painted"));
            return;
        }
        if (it->inherits("QQuickText") && it->property("truncated").toBool()
            && it->property("elide").toInt() != Qt::ElideNone && it->property("lineCount").toInt() <= 1) {
            const QFontMetricsF metrics(it->property("font").value<QFont>());
            const auto mode = static_cast<Qt::TextElideMode>(it->property("elide").toInt());
            const QString elided = metrics.elidedText(shown, mode, it->width());
            if (inkCount(elided) < std::min(2, ink)) {
                add(LayoutFault::textElidedAway, it, nullptr, QStringLiteral("shows \"%1\"").arg(elided));
                return;
            }
        }

        // A letter or sign of Latin-1 ("+", "×") every font holds: a key's
        // face, not an icon. A label that carries a symbol inside its words
        // ("▶  Watch Now") draws it with the icons too (OlvoLabel).
        const bool latin1 = std::all_of(shown.begin(), shown.end(), [](QChar c) { return c.unicode() <= 0xFF; });
        const bool plainText = !it->inherits("QQuickText") || it->property("textFormat").toInt() != Qt::RichText;
        if (_options.iconGlyphs && !latin1 && (OlvoIcons::find(shown) || (plainText && OlvoGlyphs::hasSymbol(shown))))
            add(LayoutFault::iconAsText, it);

        // A line whose own direction differs from the layout's takes that
        // direction's side unless its alignment is set: in a mirrored
        // layout a Latin title then sits at the left, away from the badge
        // or bullet beside it. Only a line with room to spare shows it.
        if (_options.readingSide && it->inherits("QQuickText") && hasLatinLetter(shown) && mirrored(it)
            && it->property("horizontalAlignment").toInt() == Qt::AlignLeft
            && it->property("effectiveHorizontalAlignment").toInt() == Qt::AlignLeft
            && it->property("contentWidth").toDouble() < it->width() - 4)
            add(LayoutFault::textAgainstReading, it);
        // The other way round: while the app reads from the right, a layout
        // that does not mirror keeps its icons and rows at the left while
        // a right-to-left line goes to the right, away from them.
        if (_options.readingSide && it->inherits("QQuickText") && QGuiApplication::layoutDirection() == Qt::RightToLeft
            && hasRightToLeftLetter(shown) && !mirrored(it) && !(it->parentItem() && mirrored(it->parentItem()))
            && !keptLeftToRight(it)
            && it->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight
            && it->property("contentWidth").toDouble() < it->width() - 4)
            add(LayoutFault::textAgainstReading, it, nullptr, QStringLiteral("in a layout that does not mirror"));

        QRectF drawn = it->mapRectToScene(it->boundingRect());
        if (it->clip())
            drawn = drawn.intersected(sceneRectOf(it));
        const QRectF room = region(ctx);
        const QRectF seen = drawn.intersected(room);
        if (seen.isEmpty()) {
            // Scrolled out of a list, or inside a box that hides it: not drawn.
            if (!ctx.clip && ctx.flickViews.empty())
                add(LayoutFault::textOffWindow, it);
            return;
        }
        if (!within(drawn, room)) {
            // Cut where a list it scrolls in ends: a row scrolled half out.
            const bool scrolled = std::any_of(ctx.flickViews.begin(), ctx.flickViews.end(),
                                              [&](const QRectF& view) { return !within(drawn, view); });
            if (!scrolled)
                add(LayoutFault::textCut, it, nullptr,
                    within(drawn, _window) ? QStringLiteral("by its clipping box") : QStringLiteral("by the window's edge"));
        }
        // Across only: a line's box may be taller than its ink (an icon
        // glyph's line in a round button), and a caption may stand under a
        // card's picture, but words wider than their control spill onto
        // its neighbours.
        if (ctx.control && ctx.control != it
            && (drawn.left() < ctx.controlRect.left() - 2 || drawn.right() > ctx.controlRect.right() + 2))
            add(LayoutFault::labelOutsideControl, it, nullptr,
                QStringLiteral("control ") + describe(ctx.control));
        const bool faint = it->property("color").value<QColor>().alphaF() * ctx.opacity < 0.25;
        _texts.push_back({it, seen, shown, ctx.rows, ctx.control, faint, inkOf(it, seen)});
    }

    void picture(QQuickItem* it, const Context& ctx)
    {
        const QRectF seen = pictureRect(it).intersected(region(ctx));
        if (!seen.isEmpty())
            _pictures.push_back({it, seen, isIcon(it), ctx.rows, ctx.control});
    }

    using Rows = std::vector<std::pair<const QQuickItem*, const QQuickItem*>>;

    static bool shareARow(const Rows& a, const Rows& b)
    {
        for (const auto& [rowA, cellA] : a)
            for (const auto& [rowB, cellB] : b)
                if (rowA == rowB && cellA != cellB)
                    return true;
        return false;
    }

    static bool meet(const QRectF& a, const QRectF& b)
    {
        const QRectF both = a.intersected(b);
        // Lines of one column may share a pixel of their leading.
        return both.width() > 2 && both.height() > 0.25 * std::min(a.height(), b.height());
    }

    void overlaps()
    {
        // Texts anywhere on the screen: of one row, of one parent, or of
        // two boxes of a header that each place their own.
        for (size_t i = 0; i < _texts.size(); ++i) {
            for (size_t j = i + 1; j < _texts.size(); ++j) {
                const DrawnText& a = _texts[i];
                const DrawnText& b = _texts[j];
                // A copy of a text under it is its shadow or outline.
                if (a.text == b.text || a.faint || b.faint || !meet(a.rect, b.rect))
                    continue;
                if (oneHidden(a.item, b.item, a.rect.intersected(b.rect)))
                    continue;
                add(LayoutFault::textsOverlap, a.item, b.item);
            }
        }
        // A text over an icon, anywhere; over a picture of its own row or
        // tile, unless the picture holds it whole (a caption over its art).
        for (const DrawnText& t : _texts) {
            for (const DrawnPicture& p : _pictures) {
                if (t.faint || !meet(t.ink, p.rect))
                    continue;
                if (!p.icon) {
                    const bool own = t.item->parentItem() == p.item->parentItem() || shareARow(t.rows, p.rows)
                                     || (t.control && t.control == p.control);
                    if (!own || within(t.ink, p.rect))
                        continue;
                }
                if (oneHidden(t.item, p.item, t.ink.intersected(p.rect)))
                    continue;
                add(LayoutFault::textOverPicture, t.item, p.item);
            }
        }
        // A text that a box's outline runs through: a ring over a title's
        // first letter, a second line over its pill's edge. A text wholly
        // inside the outline or wholly outside it is clear of it.
        for (const DrawnText& t : _texts) {
            for (const DrawnBorder& b : _borders) {
                if (t.faint)
                    continue;
                const QRectF inner = b.rect.adjusted(b.width, b.width, -b.width, -b.width);
                // What of the text the outline's drawn part reaches.
                const QRectF ink = t.ink.adjusted(kSlack, kSlack, -kSlack, -kSlack).intersected(b.seen);
                if (ink.isEmpty() || within(ink, inner, 0))
                    continue;
                if (oneHidden(t.item, b.item, t.ink.intersected(b.rect)))
                    continue;
                add(LayoutFault::textOverBorder, t.item, b.item);
            }
        }
    }

    void focus(QQuickWindow& window)
    {
        QQuickItem* f = window.activeFocusItem();
        if (!f || f == window.contentItem())
            return;
        std::optional<QRectF> clip;
        for (const QQuickItem* up = f; up; up = up->parentItem()) {
            if (_options.outOfViewOnPurpose.contains(up->objectName()))
                return;
            if (up != f && up->clip()) {
                const QRectF box = sceneRectOf(up);
                clip = clip ? clip->intersected(box) : box;
            }
        }
        if (!f->isVisible()) {
            // Under a panel with nothing to focus the keys may well stay
            // with the hidden list; beside a control that could take them,
            // the focus shows nowhere.
            if (_focusableShown)
                add(LayoutFault::focusOutOfView, f, nullptr, QStringLiteral("hidden, while a control is shown"));
            return;
        }
        const QRectF room = clip ? clip->intersected(_window) : _window;
        const QRectF box = sceneRectOf(f);
        if (box.width() <= 0 || box.height() <= 0) {
            if (!within(QRectF(box.topLeft(), QSizeF(0, 0)), room))
                add(LayoutFault::focusOutOfView, f);
            return;
        }
        // A focused item larger than its view need only fill the view.
        const QRectF seen = box.intersected(room);
        const bool wide = seen.width() >= std::min(box.width(), room.width()) - kSlack;
        const bool tall = seen.height() >= std::min(box.height(), room.height()) - kSlack;
        if (seen.isEmpty() || !wide || !tall)
            add(LayoutFault::focusOutOfView, f);
    }

    QRectF _window;
    bool _focusableShown = false;
    const LayoutCheckOptions& _options;
    std::vector<DrawnText> _texts;
    std::vector<DrawnPicture> _pictures;
    std::vector<DrawnBorder> _borders;
    std::vector<LayoutFinding> _found;
};

// Whether anything under `item` that is drawn could take the keys' focus.
bool focusableShown(const QQuickItem* item)
{
    if (!item->isVisible() || item->opacity() <= 0.001)
        return false;
    if (takesFocus(item))
        return true;
    const QList<QQuickItem*> kids = item->childItems();
    return std::any_of(kids.begin(), kids.end(), [](const QQuickItem* k) { return focusableShown(k); });
}

// The scene at rest and drawn, within a bound: a scene that never rests is
// checked as it stands.
bool settle(QQuickWindow& window)
{
    const bool rest = waitUntil([&] { return sceneAtRest(window.contentItem()); }, 5000);
    const bool drawn = waitForFrame(&window);
    // A screen may hand the focus on after the frame that shows a new face
    // (a panel's first button): give it that frame.
    waitUntil([&] {
        QQuickItem* f = window.activeFocusItem();
        return !f || f->isVisible() || !focusableShown(window.contentItem());
    }, 1000);
    return drawn && rest;
}

QString listed(const std::vector<LayoutFinding>& found, const QString& prefix = {})
{
    QString out;
    for (const LayoutFinding& f : found)
        out += QStringLiteral("\n  ") + prefix + QString::fromLatin1(layoutFaultName(f.fault)) + QStringLiteral(": ") + f.what;
    return out;
}

} // namespace

const char* layoutFaultName(LayoutFault f)
{
    switch (f) {
    case LayoutFault::textNoWidth:
        return "text without width";
    case LayoutFault::textElidedAway:
        return "text elided away";
    case LayoutFault::textCut:
        return "text cut";
    case LayoutFault::textOffWindow:
        return "text off the window";
    case LayoutFault::labelOutsideControl:
        return "label outside its control";
    case LayoutFault::controlNoSize:
        return "control without size";
    case LayoutFault::textsOverlap:
        return "texts overlap";
    case LayoutFault::textOverPicture:
        return "text over a picture";
    case LayoutFault::textOverBorder:
        return "text over an outline";
    case LayoutFault::focusOutOfView:
        return "focus out of view";
    case LayoutFault::textAgainstReading:
        return "text against the reading side";
    case LayoutFault::itemAgainstReading:
        return "item against the reading side";
    case LayoutFault::iconAsText:
        return "icon printed as a glyph";
    }
    return "?";
}

std::vector<LayoutFinding> layoutFindings(QQuickWindow& window, const LayoutCheckOptions& options)
{
    Walk walk(window, options);
    walk.item(window.contentItem(), Context{});
    return walk.finish(window);
}

testing::AssertionResult layoutSound(QQuickWindow& window, const LayoutCheckOptions& options)
{
    const bool still = settle(window);
    const std::vector<LayoutFinding> found = layoutFindings(window, options);
    if (found.empty())
        return testing::AssertionSuccess();
    QString head = QStringLiteral("%1 layout finding(s) in %2×%3").arg(found.size()).arg(window.width()).arg(window.height());
    if (!still)
        head += QStringLiteral(" (the scene was still moving)");
    return testing::AssertionFailure() << (head + listed(found)).toStdString();
}

std::string LayoutPass::name() const
{
    return QStringLiteral("%1 %2×%3").arg(language).arg(size.width()).arg(size.height()).toStdString();
}

const std::vector<LayoutPass>& layoutPasses()
{
    static const std::vector<LayoutPass> passes = {
        {QStringLiteral("en"), {1280, 820}},
        {QStringLiteral("en"), {1920, 1080}},
        {QStringLiteral("ar"), {1280, 820}},
        {QStringLiteral("ar"), {1920, 1080}},
    };
    return passes;
}

void forEachLayoutPass(QQuickWindow& window, const std::function<void(const LayoutPass&)>& body)
{
    const QSize first = window.size();
    const QString language = L10nQml::instance().language();
    for (const LayoutPass& pass : layoutPasses()) {
        SCOPED_TRACE(pass.name());
        L10nQml::instance().setLanguage(pass.language);
        window.resize(pass.size);
        waitUntil([&] { return window.size() == pass.size; }, 2000);
        settle(window);
        body(pass);
    }
    L10nQml::instance().setLanguage(language);
    window.resize(first);
    settle(window);
}

QQuickItem* appPage(QQuickWindow& window, QQmlEngine& engine, QQuickItem* content)
{
    QQmlComponent c(&engine);
    c.setData("import QtQuick\n"
              "Item {\n"
              "    anchors.fill: parent\n"
              "    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft\n"
              "    LayoutMirroring.childrenInherit: true\n"
              "}\n",
              QUrl(QStringLiteral("qrc:/olvotest_app_page.qml")));
    auto* page = qobject_cast<QQuickItem*>(c.beginCreate(engine.rootContext()));
    if (!page) {
        ADD_FAILURE() << c.errorString().toStdString();
        return nullptr;
    }
    page->setParent(window.contentItem());
    page->setParentItem(window.contentItem());
    c.completeCreate();
    if (content) {
        content->setParentItem(page);
        const auto fit = [page, content] { content->setSize(page->size()); };
        QObject::connect(page, &QQuickItem::widthChanged, content, fit);
        QObject::connect(page, &QQuickItem::heightChanged, content, fit);
        fit();
    }
    return page;
}

testing::AssertionResult layoutSoundInEveryPass(QQuickWindow& window, const LayoutCheckOptions& options,
                                                const QString& shotName)
{
    QString out;
    size_t count = 0;
    forEachLayoutPass(window, [&](const LayoutPass& pass) {
        settle(window);
        const std::vector<LayoutFinding> found = layoutFindings(window, options);
        count += found.size();
        out += listed(found, QString::fromStdString(pass.name()) + QStringLiteral(": "));
        if (!shotName.isEmpty()) {
            const QString file = QStringLiteral("%1_%2_%3x%4.png").arg(shotName, pass.language).arg(pass.size.width()).arg(pass.size.height());
            if (!saveShot(window, file)) {
                ++count;
                out += QStringLiteral("\n  ") + QString::fromStdString(pass.name()) + QStringLiteral(": the shot ") + file
                       + QStringLiteral(" was not saved");
            }
        }
    });
    if (count == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << QStringLiteral("%1 layout finding(s)").arg(count).toStdString() << out.toStdString();
}

} // namespace olvotest
