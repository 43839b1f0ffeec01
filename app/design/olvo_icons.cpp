/*
 * Keeps the app's icons as vector parts in grid units and draws them with QPainter. Small path
 * builders feed entries(), whose result is stored once in a static Table and indexed by name and
 * by symbol. find() looks a string up there after dropping invisible marks, and render() passes
 * the drawing it finds to paint(). familyFor() serves symbols that have to come from a font
 * instead. The pointers find() returns lead into the static table, so callers must not delete
 * them.
 */
#include "design/olvo_icons.h"

#include "design/olvo_tokens.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QtMath>

#include <cmath>
#include <initializer_list>

namespace {

using Part = OlvoIconPart;
using Drawing = OlvoIconDrawing;

QPainterPath line(double x1, double y1, double x2, double y2)
{
    QPainterPath p(QPointF(x1, y1));
    p.lineTo(x2, y2);
    return p;
}

// The first point moves the pen and the later ones draw lines. `closed` adds the edge back to the
// start as part of the outline, so that corner is joined like the others instead of ending in two
// separate caps.
QPainterPath poly(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath p;
    bool first = true;
    for (const QPointF& pt : points) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    if (closed)
        p.closeSubpath();
    return p;
}

QPainterPath circle(double cx, double cy, double r)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

QPainterPath roundRect(double x, double y, double w, double h, double r)
{
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

// An arc of the circle (cx, cy, r) from `start` degrees (0 at three
// o'clock, counter-clockwise positive) over `sweep` degrees.
QPainterPath arc(double cx, double cy, double r, double start, double sweep)
{
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    QPainterPath p;
    // Puts the current point on the start of the arc. Without it arcTo would first draw a straight
    // line from (0, 0) to the arc.
    p.arcMoveTo(box, start);
    p.arcTo(box, start, sweep);
    return p;
}

// The two strokes of an arrow head at `tip`, pointing along (dx, dy).
QPainterPath head(QPointF tip, double dx, double dy, double size = 4.5)
{
    // Reduces the direction to unit length, so `size` alone sets how long the strokes are. The
    // direction must not be (0, 0), which has no length to divide by.
    const double len = std::hypot(dx, dy);
    dx /= len;
    dy /= len;
    const double a = qDegreesToRadians(40.0);
    // Turns the backward direction by 40 degrees to one side or the other, as s is 1 or -1. For a
    // tip at (19.5, 8) pointing along (1, 0) with size 4.5, the ends lie at about (16.05, 5.11)
    // and (16.05, 10.89).
    const auto wing = [&](double s) {
        const double bx = -dx, by = -dy; // back along the shaft
        return QPointF(tip.x() + size * (bx * std::cos(a) - s * by * std::sin(a)),
                       tip.y() + size * (by * std::cos(a) + s * bx * std::sin(a)));
    };
    // One path through the tip, so that the two strokes meet in a join there.
    return poly({wing(1), tip, wing(-1)});
}

// The head at the end of arc(cx, cy, r, start, sweep), along its way.
QPainterPath arcHead(double cx, double cy, double r, double start, double sweep)
{
    const double end = qDegreesToRadians(start + sweep);
    // The sine is subtracted because y grows downwards on screen while the angles grow
    // counter-clockwise, as in arc(). Both functions must keep the same convention or the head
    // leaves the end of its arc.
    const QPointF tip(cx + r * std::cos(end), cy - r * std::sin(end));
    // The way a point moves at `end` as the angle grows, in screen terms.
    const double sign = sweep >= 0 ? 1 : -1;
    // For arc(12, 12, 8, 240, -270) the end is at -30 degrees and the tip at about (18.93, 16).
    // The negative sweep flips the sign, giving the direction (-0.5, 0.87): down and to the left,
    // as a clockwise arrow runs at that point.
    return head(tip, -sign * std::sin(end), -sign * std::cos(end));
}

// A path of absolute M, L, H, V, C and Z commands.
QPainterPath svg(const char* d)
{
    QPainterPath p;
    const QString s = QString::fromLatin1(d);
    qsizetype i = 0;
    QChar cmd;
    // Skips separators, then reads an optional sign, digits and dots, leaving i on the first
    // character after them. Exponents are not understood, and where no digits follow the value is
    // 0.
    const auto number = [&]() {
        while (i < s.size() && (s[i] == u' ' || s[i] == u','))
            ++i;
        const qsizetype from = i;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
            ++i;
        while (i < s.size() && (s[i].isDigit() || s[i] == u'.'))
            ++i;
        return s.mid(from, i - from).toDouble();
    };
    while (i < s.size()) {
        if (s[i] == u' ' || s[i] == u',') {
            ++i;
            continue;
        }
        // The letter is kept in cmd until another one comes, so a single C or L can be followed by
        // several groups of coordinates.
        if (s[i].isLetter())
            cmd = s[i++];
        switch (cmd.unicode()) {
        case 'M': {
            const double x = number(), y = number();
            p.moveTo(x, y);
            // Further pairs after an M are lines, as in SVG path data: "M1 1 5 5" moves to (1, 1)
            // and draws to (5, 5).
            cmd = u'L';
            break;
        }
        case 'L': {
            const double x = number(), y = number();
            p.lineTo(x, y);
            break;
        }
        case 'H':
            // H gives only x and V only y; the other coordinate is taken from where the path
            // stands now.
            p.lineTo(number(), p.currentPosition().y());
            break;
        case 'V':
            p.lineTo(p.currentPosition().x(), number());
            break;
        case 'C': {
            // Declarators are evaluated from left to right, so the numbers are taken in text
            // order. Calls to number() written directly as arguments of cubicTo could run in any
            // order and mix up the coordinates.
            const double x1 = number(), y1 = number(), x2 = number(), y2 = number(), x = number(), y = number();
            p.cubicTo(x1, y1, x2, y2, x, y);
            break;
        }
        case 'Z':
            p.closeSubpath();
            break;
        default:
            // Unknown commands, lower-case relative ones included, draw nothing: the text after
            // them is passed over one character at a time.
            ++i;
        }
    }
    return p;
}

// The width is in grid units and grows with the icon, because paint() scales the painter: a width
// of 2 drawn at twice the grid size comes out 4 wide.
Part stroke(QPainterPath p, double width = 2.0) { return Part{std::move(p), false, width}; }
// The width of 0 has no effect, since paint() draws filled parts without a pen.
Part fill(QPainterPath p) { return Part{std::move(p), true, 0}; }

QPainterPath starPath(double cx, double cy, double outer, double inner)
{
    QPainterPath p;
    for (int i = 0; i < 10; ++i) {
        // Ten points, 36 degrees apart, alternate between the outer and inner radius. The first is
        // at -90 degrees, which is straight up with y pointing down. For starPath(12, 12.6, 9.8,
        // 4.2) it is (12, 2.8), and the next, an inner one, is about (14.47, 9.2).
        const double a = qDegreesToRadians(-90.0 + 36.0 * i);
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF pt(cx + r * std::cos(a), cy + r * std::sin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

QPainterPath gearPath()
{
    QPainterPath p;
    constexpr int teeth = 8;
    const double outer = 9.5, inner = 7.2;
    for (int i = 0; i < teeth; ++i) {
        const double c = 360.0 / teeth * i;
        // Each tooth has 45 degrees to itself. Around its centre c it rises from the inner radius
        // at -18.5 to the outer one at -9, runs to +9 and falls back at +18.5. The next tooth
        // starts at 45 - 18.5 = 26.5, so a valley of 8 degrees lies between them.
        const double pts[4][2] = {{c - 22.5 + 4, inner}, {c - 9, outer}, {c + 9, outer}, {c + 22.5 - 4, inner}};
        for (int k = 0; k < 4; ++k) {
            const double a = qDegreesToRadians(pts[k][0]);
            const QPointF pt(12 + pts[k][1] * std::cos(a), 12 + pts[k][1] * std::sin(a));
            if (i == 0 && k == 0)
                p.moveTo(pt);
            else
                p.lineTo(pt);
        }
    }
    p.closeSubpath();
    return p;
}

const char* kCloud = "M7 18.5 H17.5 C19.7 18.5 21.5 16.7 21.5 14.5 C21.5 12.4 19.9 10.7 17.9 10.5 "
                     "C17.3 7.4 14.9 5.5 12 5.5 C9.1 5.5 6.9 7.4 6.2 10 C4.1 10.4 2.5 12.2 2.5 14.3 "
                     "C2.5 16.6 4.5 18.5 7 18.5 Z";
// The two halves of the chain are one shape turned by 180 degrees about (12, 12): each point (x,
// y) here is (24 - x, 24 - y) in kLinkB, so (10, 14) becomes (14, 10). A change to one needs the
// same change in the other to keep them matched.
const char* kLinkA = "M10 14 C11.5 15.5 13.9 15.5 15.4 14 L18.9 10.5 C20.4 9 20.4 6.6 18.9 5.1 "
                     "C17.4 3.6 15 3.6 13.5 5.1 L12.3 6.3";
const char* kLinkB = "M14 10 C12.5 8.5 10.1 8.5 8.6 10 L5.1 13.5 C3.6 15 3.6 17.4 5.1 18.9 "
                     "C6.6 20.4 9 20.4 10.5 18.9 L11.7 17.7";
// A closed outline, which lets the same path serve as the filled heart and as the stroked one.
const char* kHeart = "M12 20.5 C12 20.5 3 15 3 9 C3 6.2 5.2 4 7.8 4 C9.6 4 11.1 5 12 6.5 "
                     "C12.9 5 14.4 4 16.2 4 C18.8 4 21 6.2 21 9 C21 15 12 20.5 12 20.5 Z";
const char* kShackle = "M8 10.5 V7.5 C8 5.3 9.8 3.5 12 3.5 C14.2 3.5 16 5.3 16 7.5 V10.5";
// Follows kShackle up the left side and over the top but stops at (15.8, 6.3), short of the lock
// body that begins at y = 10.5. That gap is what makes the lock look open.
const char* kOpenShackle = "M8 10.5 V7.5 C8 5.3 9.8 3.5 12 3.5 C13.8 3.5 15.3 4.7 15.8 6.3";

// `name` is the main key and the one names() lists. `symbols` holds further keys for the same
// drawing, both characters and alternative names such as "arrow_back".
struct Entry {
    const char* name;
    std::initializer_list<const char*> symbols;
    Drawing drawing;
};

std::vector<Entry> entries()
{
    const Part slash = stroke(line(3.5, 3.5, 20.5, 20.5));
    const Drawing clockFace{{stroke(circle(12, 12, 9)), stroke(poly({{12, 7}, {12, 12}, {15.5, 14}}))}};
    const Drawing lock{{stroke(roundRect(5, 10.5, 14, 10, 2)), stroke(svg(kShackle)), fill(circle(12, 15.5, 1.4))}};
    // cloud, link and calendar each serve two entries, the plain icon and its crossed-out variant,
    // so a change here shows in both.
    const Drawing cloud{{stroke(svg(kCloud))}};
    const Drawing link{{stroke(svg(kLinkA)), stroke(svg(kLinkB))}};
    const Drawing calendar{{stroke(roundRect(3.5, 5, 17, 15.5, 2)), stroke(line(3.5, 10, 20.5, 10)),
                            stroke(line(8, 3, 8, 7)), stroke(line(16, 3, 16, 7))}};
    // The drawing is taken by value, so the added parts go into a copy and the plain icon keeps
    // its own. They are appended last and therefore painted over the base.
    const auto with = [](Drawing d, std::initializer_list<Part> more) {
        d.parts.insert(d.parts.end(), more);
        return d;
    };
    // Coordinates are grid units with y downwards, and the parts of an entry are painted in the
    // order given. A trailing `true` after the parts sets `directional`, as for back, forward,
    // chevron, backspace and send, whose meaning depends on the reading direction; entries without
    // it look the same in a mirrored layout. play and send both fill a shape and stroke its
    // outline, which rounds the corners.
    return {
        {"info", {"\u24D8", "\u2139"}, {{stroke(circle(12, 12, 9)), stroke(line(12, 11, 12, 16.5)), fill(circle(12, 7.8, 1.3))}}},
        {"check", {"\u2713", "\u2714"}, {{stroke(poly({{5, 12.5}, {10, 17.5}, {19.5, 7}}), 2.2)}}},
        {"close", {"\u2715", "\u2716", "\u00D7"}, {{stroke(line(6, 6, 18, 18)), stroke(line(18, 6, 6, 18))}}},
        {"error", {"\u26A0", "warning"},
         {{stroke(poly({{12, 3.5}, {21.5, 20}, {2.5, 20}}, true)), stroke(line(12, 9.5, 12, 14)), fill(circle(12, 17, 1.3))}}},
        {"clock", {"\u23F2", "\u25F7", "\u23F0", "schedule"}, clockFace},
        {"history", {"\u21BA", "\u27F2", "\U0001F552"},
         {{stroke(arc(13, 12, 8, -60, 270)), stroke(arcHead(13, 12, 8, -60, 270)),
           stroke(poly({{13, 8}, {13, 12}, {15.8, 13.8}}))}}},
        {"refresh", {"\u21BB", "update", "sync"},
         {{stroke(arc(12, 12, 8, 240, -270)), stroke(arcHead(12, 12, 8, 240, -270))}}},
        {"lock", {"\U0001F512"}, lock},
        {"lock_open", {"\U0001F513"}, {{stroke(roundRect(5, 10.5, 14, 10, 2)), stroke(svg(kOpenShackle)), fill(circle(12, 15.5, 1.4))}}},
        {"lock_clock", {},
         {{stroke(circle(10.5, 10.5, 7.5)), stroke(poly({{10.5, 6.5}, {10.5, 10.5}, {13, 12}})),
           fill(roundRect(14.5, 16, 7.5, 5.5, 1)), stroke(svg("M16.2 16 V14.8 C16.2 13.8 17.2 13 18.25 13 C19.3 13 20.3 13.8 20.3 14.8 V16"), 1.5)}}},
        {"cloud", {"\u2601"}, cloud},
        {"cloudOff", {"cloud_off"}, with(cloud, {slash})},
        {"link", {"\U0001F517", "\u26D3", "\u26AF"}, link},
        {"linkOff", {"link_off"}, with(link, {slash})},
        {"back", {"\u2190", "arrow_back"}, {{stroke(line(19.5, 12, 5, 12)), stroke(poly({{11, 6}, {5, 12}, {11, 18}}))}, true}},
        {"forward", {"\u2192", "arrow_forward"}, {{stroke(line(4.5, 12, 19, 12)), stroke(poly({{13, 6}, {19, 12}, {13, 18}}))}, true}},
        {"chevron", {"\u203A", "\u276F", "chevron_right"}, {{stroke(poly({{9, 5.5}, {15.5, 12}, {9, 18.5}}), 2.2)}, true}},
        {"menu", {"\u2630", "\u2261"}, {{stroke(line(4, 7, 20, 7)), stroke(line(4, 12, 20, 12)), stroke(line(4, 17, 20, 17))}}},
        // Three sliders: the filter buttons.
        {"tune", {},
         {{stroke(line(4, 7, 12, 7)), stroke(line(18, 7, 20, 7)), stroke(circle(15, 7, 2.4)),
           stroke(line(4, 12, 6, 12)), stroke(line(12, 12, 20, 12)), stroke(circle(9, 12, 2.4)),
           stroke(line(4, 17, 10, 17)), stroke(line(16, 17, 20, 17)), stroke(circle(13, 17, 2.4))}}},
        {"search", {"\U0001F50D", "\u2315"}, {{stroke(circle(10.5, 10.5, 6.5)), stroke(line(15.5, 15.5, 20.5, 20.5), 2.4)}}},
        {"settings", {"\u2699"}, {{stroke(gearPath(), 1.8), stroke(circle(12, 12, 3))}}},
        {"power", {"\u23FB"}, {{stroke(arc(12, 12.5, 8, 60, -300)), stroke(line(12, 3, 12, 11.5))}}},
        {"phone", {"\u260E", "\u260F"},
         {{stroke(svg("M6.6 3.5 C5.4 3.5 3.5 4.6 3.5 6.5 C3.5 13.9 10.1 20.5 17.5 20.5 C19.4 20.5 20.5 18.6 20.5 17.4 "
                      "L20.5 15.6 L16.4 14.2 L14.6 16 C12 14.8 9.2 12 8 9.4 L9.8 7.6 L8.4 3.5 Z"), 1.8)}}},
        {"flag", {"\u2691", "\u2690"}, {{stroke(line(6, 21, 6, 3.5)), stroke(svg("M6 4 H18.5 L15.5 8.5 L18.5 13 H6"))}}},
        {"pulse", {"\u2637"}, {{stroke(poly({{2.5, 12}, {7, 12}, {9.5, 5.5}, {14, 18.5}, {16.5, 12}, {21.5, 12}}))}}},
        {"device", {"\u2316"},
         {{stroke(circle(12, 12, 6.5)), stroke(line(12, 2.5, 12, 6)), stroke(line(12, 18, 12, 21.5)),
           stroke(line(2.5, 12, 6, 12)), stroke(line(18, 12, 21.5, 12)), fill(circle(12, 12, 1.6))}}},
        {"swap", {"\u21C4", "\u2B82"},
         {{stroke(line(4, 8, 19.5, 8)), stroke(head({19.5, 8}, 1, 0)), stroke(line(20, 16, 4.5, 16)), stroke(head({4.5, 16}, -1, 0))}}},
        {"sort", {"\u21C5"},
         {{stroke(line(8, 20, 8, 4.5)), stroke(head({8, 4.5}, 0, -1)), stroke(line(16, 4, 16, 19.5)), stroke(head({16, 19.5}, 0, 1))}}},
        {"star", {"\u2605"}, {{fill(starPath(12, 12.6, 9.8, 4.2))}}},
        {"star_outline", {"\u2606"}, {{stroke(starPath(12, 12.6, 9.3, 4), 1.7)}}},
        {"heart", {"\u2665", "\u2764"}, {{fill(svg(kHeart))}}},
        {"heart_outline", {"\u2661"}, {{stroke(svg(kHeart))}}},
        {"play", {"\u25B6", "\u25BA"}, {{fill(poly({{7, 4.5}, {19.5, 12}, {7, 19.5}}, true)), stroke(poly({{7, 4.5}, {19.5, 12}, {7, 19.5}}, true), 1.5)}}},
        {"pause", {"\u23F8", "\u275A\u275A"}, {{fill(roundRect(6, 5, 4, 14, 1)), fill(roundRect(14, 5, 4, 14, 1))}}},
        {"edit", {"\u270E", "\u270F"},
         {{stroke(poly({{4, 20}, {5, 15.5}, {16, 4.5}, {19.5, 8}, {8.5, 19}}, true)), stroke(line(13.5, 7, 17, 10.5))}}},
        {"globe", {"\U0001F310"},
         {{stroke(circle(12, 12, 9)), stroke(line(3, 12, 21, 12)), stroke(svg("M12 3 C8.4 6 8.4 18 12 21 C15.6 18 15.6 6 12 3 Z"))}}},
        {"copy", {"\u2398"},
         {{stroke(roundRect(8.5, 8.5, 11.5, 11.5, 2)),
           stroke(svg("M15.5 8.5 V5.5 C15.5 4.7 14.8 4 14 4 H5.5 C4.7 4 4 4.7 4 5.5 V14 C4 14.8 4.7 15.5 5.5 15.5 H8.5"))}}},
        {"clean", {"\U0001F9F9"},
         {{stroke(line(19, 3, 12.5, 11)), stroke(poly({{9.5, 10}, {14.5, 13.5}, {12.5, 20.5}, {3.5, 15}}, true)),
           stroke(line(6.8, 17.1, 9.4, 13.2), 1.5), stroke(line(9.6, 18.7, 11.8, 14.8), 1.5)}}},
        {"delete", {"\U0001F5D1"},
         {{stroke(line(4, 6.5, 20, 6.5)), stroke(svg("M9 6.5 V4.5 H15 V6.5")), stroke(svg("M6 6.5 L7 20 H17 L18 6.5")),
           stroke(line(10, 10, 10, 16.5)), stroke(line(14, 10, 14, 16.5))}}},
        {"open_external", {"\u2197"}, {{stroke(line(6.5, 17.5, 17, 7)), stroke(poly({{9, 7}, {17, 7}, {17, 15}}))}}},
        {"film", {"\U0001F39E", "\U0001F3AC", "movie"},
         {{stroke(roundRect(3.5, 5, 17, 14, 2)), stroke(line(7.5, 5, 7.5, 19)), stroke(line(16.5, 5, 16.5, 19)),
           stroke(line(3.5, 9.5, 7.5, 9.5), 1.5), stroke(line(3.5, 14.5, 7.5, 14.5), 1.5),
           stroke(line(16.5, 9.5, 20.5, 9.5), 1.5), stroke(line(16.5, 14.5, 20.5, 14.5), 1.5)}}},
        {"tv", {"\U0001F4FA", "liveTv", "live_tv"},
         {{stroke(roundRect(3, 7, 18, 12, 2)), stroke(poly({{8, 3}, {12, 7}, {16, 3}})), stroke(line(9, 21.5, 15, 21.5))}}},
        {"computer", {"\U0001F5A5", "\U0001F4BB"},
         {{stroke(roundRect(3, 4.5, 18, 12, 1.5)), stroke(line(12, 16.5, 12, 20.5)), stroke(line(8.5, 20.5, 15.5, 20.5))}}},
        {"calendar", {"\U0001F4C5", "\U0001F4C6", "event"}, calendar},
        {"eventBusy", {"event_busy"}, with(calendar, {stroke(line(9.5, 13, 14.5, 18)), stroke(line(14.5, 13, 9.5, 18))})},
        {"block", {"\U0001F6AB", "\u26D4", "\u2298"}, {{stroke(circle(12, 12, 9)), stroke(line(5.6, 5.6, 18.4, 18.4))}}},
        {"radio", {"\U0001F4FB"},
         {{stroke(roundRect(3, 8, 18, 12.5, 2)), stroke(line(6, 8, 17, 3.5)), stroke(circle(15.5, 14.25, 3)),
           stroke(line(6.5, 12.5, 10, 12.5), 1.6), stroke(line(6.5, 16, 10, 16), 1.6)}}},
        {"hourglass", {"\u231B", "\u23F3"},
         {{stroke(line(6, 3.5, 18, 3.5)), stroke(line(6, 20.5, 18, 20.5)),
           stroke(svg("M7.5 3.5 V6.5 C7.5 9 12 10.5 12 12 C12 13.5 7.5 15 7.5 17.5 V20.5")),
           stroke(svg("M16.5 3.5 V6.5 C16.5 9 12 10.5 12 12 C12 13.5 16.5 15 16.5 17.5 V20.5"))}}},
        {"fit", {"\u2922", "fullscreen"},
         {{stroke(line(5, 19, 19, 5)), stroke(poly({{5, 13}, {5, 19}, {11, 19}})), stroke(poly({{13, 5}, {19, 5}, {19, 11}}))}}},
        {"volume", {"\u266A", "\U0001F50A"},
         {{stroke(poly({{3.5, 9.5}, {7, 9.5}, {12, 5}, {12, 19}, {7, 14.5}, {3.5, 14.5}}, true)),
           stroke(arc(13, 12, 4, -45, 90)), stroke(arc(13, 12, 7.5, -50, 100))}}},
        {"volume_off", {"\U0001F507", "mute"},
         {{stroke(poly({{3.5, 9.5}, {7, 9.5}, {12, 5}, {12, 19}, {7, 14.5}, {3.5, 14.5}}, true)),
           stroke(line(15.5, 9.5, 20.5, 14.5)), stroke(line(20.5, 9.5, 15.5, 14.5))}}},
        {"add", {"\u2295", "\u2795", "+"}, {{stroke(circle(12, 12, 9)), stroke(line(12, 7.5, 12, 16.5)), stroke(line(7.5, 12, 16.5, 12))}}},
        {"more", {"\u22EE"}, {{fill(circle(12, 5.5, 1.8)), fill(circle(12, 12, 1.8)), fill(circle(12, 18.5, 1.8))}}},
        {"list", {"\u25A4"},
         {{stroke(roundRect(4, 4, 16, 16, 2)), stroke(line(4, 9.5, 20, 9.5), 1.6), stroke(line(4, 14.5, 20, 14.5), 1.6)}}},
        {"grid", {"\u25A6"},
         {{stroke(roundRect(4, 4, 16, 16, 2)), stroke(line(4, 9.5, 20, 9.5), 1.6), stroke(line(4, 14.5, 20, 14.5), 1.6),
           stroke(line(9.5, 4, 9.5, 20), 1.6), stroke(line(14.5, 4, 14.5, 20), 1.6)}}},
        {"tile", {"\u25A3"}, {{stroke(roundRect(4, 4, 16, 16, 2)), fill(roundRect(8.5, 8.5, 7, 7, 1))}}},
        {"target", {"\u25CE"}, {{stroke(circle(12, 12, 9)), stroke(circle(12, 12, 4.5))}}},
        {"folder", {"\U0001F4C1", "\U0001F4C2"},
         {{stroke(svg("M3.5 7 C3.5 5.9 4.4 5 5.5 5 H9.5 L11.5 7.5 H18.5 C19.6 7.5 20.5 8.4 20.5 9.5 V17.5 "
                      "C20.5 18.6 19.6 19.5 18.5 19.5 H5.5 C4.4 19.5 3.5 18.6 3.5 17.5 Z"))}}},
        {"bookmark", {"\U0001F516"}, {{stroke(svg("M6.5 3.5 H17.5 V20.5 L12 16.5 L6.5 20.5 Z"))}}},
        // Points back along the line being typed.
        {"backspace", {"\u232B"},
         {{stroke(svg("M8.5 5.5 H19 C20 5.5 20.5 6 20.5 7 V17 C20.5 18 20 18.5 19 18.5 H8.5 L2.5 12 Z")),
           stroke(line(11.5, 9.5, 16.5, 14.5)), stroke(line(16.5, 9.5, 11.5, 14.5))}, true}},
        {"keyboard", {"\u2328"},
         {{stroke(roundRect(2.5, 6, 19, 12, 2)), fill(circle(6.5, 10, 1.1)), fill(circle(10.2, 10, 1.1)),
           fill(circle(13.8, 10, 1.1)), fill(circle(17.5, 10, 1.1)), stroke(line(8, 14.5, 16, 14.5))}}},
        {"send", {"\u27A4"},
         {{fill(poly({{3.5, 4.5}, {21, 12}, {3.5, 19.5}, {6.5, 12}}, true)),
           stroke(poly({{3.5, 4.5}, {21, 12}, {3.5, 19.5}, {6.5, 12}}, true), 1.2)}, true}},
        {"key", {"\U0001F511"},
         {{stroke(circle(8, 12, 4.5)), stroke(line(12.5, 12, 21, 12)), stroke(line(18, 12, 18, 15.5)),
           stroke(line(15, 12, 15, 14.5))}}},
        {"up", {"\u2191"}, {{stroke(line(12, 20, 12, 4.5)), stroke(head({12, 4.5}, 0, -1))}}},
        {"down", {"\u2193"}, {{stroke(line(12, 4, 12, 19.5)), stroke(head({12, 19.5}, 0, 1))}}},
        {"mobile", {"\U0001F4F1"}, {{stroke(roundRect(7, 2.5, 10, 19, 2)), stroke(line(10.5, 18, 13.5, 18))}}},
        {"pending", {"\u25CB"}, {{stroke(circle(12, 12, 7.5))}}},
        {"skipped", {"\u2296"}, {{stroke(circle(12, 12, 9)), stroke(line(7.5, 12, 16.5, 12))}}},
        {"dots", {"\u2026"}, {{fill(circle(5.5, 12, 1.8)), fill(circle(12, 12, 1.8)), fill(circle(18.5, 12, 1.8))}}},
        {"shield", {"\u26E8"}, {{stroke(svg("M12 3 L19.5 6 V11.5 C19.5 16 16.3 19.5 12 21 C7.7 19.5 4.5 16 4.5 11.5 V6 Z"))}}},
        {"shift", {"\u21E7"}, {{stroke(poly({{12, 3.5}, {20.5, 12.5}, {15.5, 12.5}, {15.5, 20}, {8.5, 20}, {8.5, 12.5}, {3.5, 12.5}}, true))}}},
        {"caps", {"\u21EA"},
         {{stroke(poly({{12, 3}, {20.5, 11.5}, {15.5, 11.5}, {15.5, 16}, {8.5, 16}, {8.5, 11.5}, {3.5, 11.5}}, true)),
           stroke(line(8.5, 20.5, 15.5, 20.5))}}},
        {"space", {"\u2423"}, {{stroke(poly({{4, 10}, {4, 15.5}, {20, 15.5}, {20, 10}}))}}},
        {"replay", {"\u23EE", "\u27F3"},
         {{stroke(arc(13, 12, 8, -60, 270)), stroke(arcHead(13, 12, 8, -60, 270)),
           fill(poly({{11, 8.5}, {16.5, 12}, {11, 15.5}}, true))}}},
    };
}

// byKey points at the drawings inside `list`. The vector must not be changed once the constructor
// has run, and a copied Table would still point into the original. `list` is filled by its
// initializer before the constructor body reads it.
struct Table {
    std::vector<Entry> list = entries();
    QHash<QString, const OlvoIconDrawing*> byKey;
    QStringList names;
    Table()
    {
        for (const Entry& e : list) {
            // insert() replaces an existing value, so if two entries ever share a key, the later
            // one wins. A new entry should therefore be checked against the names and symbols
            // already there.
            byKey.insert(QString::fromUtf8(e.name), &e.drawing);
            names << QString::fromUtf8(e.name);
            for (const char* s : e.symbols)
                byKey.insert(QString::fromUtf8(s), &e.drawing);
        }
    }
};

const Table& table()
{
    // Built on the first call and then shared. C++ guarantees that this initialization runs once
    // even if several threads arrive together, and the table is constant afterwards.
    static const Table t;
    return t;
}

// A symbol may come with U+FE0E/U+FE0F (text or emoji presentation) and
// with the direction marks that keep it in place in a mixed line.
QString withoutSelectors(const QString& icon)
{
    QString s = icon;
    for (const char16_t mark : {u'\uFE0E', u'\uFE0F', u'\u200E', u'\u200F', u'\u2068', u'\u2069'})
        s.remove(QChar(mark));
    // Trimming comes after the marks are gone, so a space that was hidden behind one is removed
    // too. U+2764 followed by U+FE0F ends up as U+2764 alone, which is a key of the heart.
    return s.trimmed();
}

} // namespace

namespace OlvoIcons {

const OlvoIconDrawing* find(const QString& icon)
{
    // The whole remaining string is the key, so a two-character symbol can match while a symbol
    // inside a longer text does not. Case matters: "close" is found and "Close" is not. Unknown
    // and empty strings give null.
    return table().byKey.value(withoutSelectors(icon), nullptr);
}

QStringList names() { return table().names; }

// Judges only the form of the string, not whether the set has such an icon. "arrow_back" and
// "liveTv" pass; "Play", "+" and the empty string do not. OlvoIconItem relies on this to tell a
// missing name, which it warns about, from a symbol it may draw with a font.
bool isName(const QString& icon)
{
    const QString s = withoutSelectors(icon);
    if (s.isEmpty() || !(s.front() >= u'a' && s.front() <= u'z'))
        return false;
    for (const QChar c : s)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

void paint(QPainter& p, const OlvoIconDrawing& drawing, double side, const QColor& color, bool mirrored)
{
    // The pen, brush, render hint and transform set below are undone by the matching restore(), so
    // the caller's painter comes back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double k = side / kGrid;
    if (mirrored && drawing.directional) {
        // The negative scale flips the drawing to the left of the origin, and the shift by `side`
        // brings it back into the square: a grid x lands at side - k * x, so 0 goes to the right
        // edge and kGrid to the left one. The shift has to come before the scale, or it would be
        // scaled and flipped as well.
        p.translate(side, 0);
        p.scale(-k, k);
    } else {
        p.scale(k, k);
    }
    for (const OlvoIconPart& part : drawing.parts) {
        if (part.filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
        } else {
            p.setPen(QPen(color, part.stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
        }
        p.drawPath(part.path);
    }
    p.restore();
}

QImage render(const QString& icon, int side, const QColor& color, bool mirrored)
{
    const OlvoIconDrawing* d = find(icon);
    // An unknown icon or a size without area gives a null image, which callers can test with
    // isNull().
    if (!d || side <= 0)
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialized pixels, so without this the area around the icon would show
    // arbitrary content.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p, *d, side, color, mirrored);
    return image;
}

QString familyFor(const QString& symbol)
{
    // The order is the preference: Inter first, then the fallback families as listed. The first
    // family that is present and covers the whole symbol is returned.
    QStringList families{QStringLiteral("Inter")};
    families += OlvoType::fallbackFamilies();
    const QList<uint> points = symbol.toUcs4();
    for (const QString& family : families) {
        const QRawFont raw = QRawFont::fromFont(QFont(family));
        // A family the machine lacks resolves to another font: skip it.
        const auto bare = [](QString name) { return name.remove(u' ').toLower(); };
        // Names are compared without spaces and case, so "My Font" and "myfont" count as the same
        // family and a mere difference in spelling does not rule out an installed font.
        if (!raw.isValid() || bare(raw.familyName()) != bare(family))
            continue;
        bool all = true;
        // The presentation selectors are exempt because they only choose a style for the character
        // before them; a font without entries for them can still draw the symbol. Every other code
        // point has to be supported, which avoids a symbol pieced together from two fonts.
        for (const uint cp : points)
            all = all && (cp == 0xFE0E || cp == 0xFE0F || raw.supportsCharacter(cp));
        if (all)
            return family;
    }
    // With no suitable family the result is empty, and OlvoIconItem then keeps the default font.
    return {};
}

} // namespace OlvoIcons
