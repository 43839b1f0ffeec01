#pragma once

// What a window draws, checked as a person would read it: every visible
// text has room and lies where it can be read, every control that takes a
// click or the focus has a size, no text runs into another (of its row, or
// of another box of the same header), into an icon or a picture of its tile,
// or under a box's outline, and the focused item is in view. What a face
// lower in the paint order shows under a panel, a dialog or a scrim is the
// background, not a finding.
//
//   EXPECT_TRUE(olvotest::layoutSound(*window));
//   EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*window));   // en/ar × two sizes
//
// The walk starts at the window's content item and looks only at what is
// drawn: visible items whose opacity, multiplied down from the root, is
// above zero. A text scrolled out of a clipping list or out of a
// Flickable's view is simply not drawn and is no finding; a text cut by the
// window's edge, or by a clipping box that is not a scroll view, is.

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace olvotest {

enum class LayoutFault {
    textNoWidth,        // a text with words and no width, or nothing painted
    textElidedAway,     // a text elided until fewer than two of its letters show
    textCut,            // a text partly outside the window or its clipping box
    textOffWindow,      // a text drawn wholly outside the window
    labelOutsideControl, // a text wider than the control it labels, sticking out at a side
    controlNoSize,      // a control that takes clicks or focus with no width or height
    textsOverlap,       // two texts overlapping, in one row or box or in two boxes of one header
    textOverPicture,    // a text drawn over an icon, or over a picture of its own row or tile
    textOverBorder,     // a text that a box's outline (a focus ring, a pill's edge) runs through
    focusOutOfView,     // the item with the active focus not (wholly) in view
    textAgainstReading, // a line of another direction drawn from the far side of a mirrored layout, or
                        // a right-to-left line in a layout that does not mirror while the app reads from the right
    itemAgainstReading, // in a mirrored layout, a text or control of a column left at the far side
    iconAsText,         // an icon of the app's set printed as a font's glyph
};

const char* layoutFaultName(LayoutFault f);

struct LayoutFinding {
    LayoutFault fault;
    QQuickItem* item = nullptr;
    QQuickItem* other = nullptr; // the second text of an overlap, or the picture under a text
    QString what;                // the item named by its object name or type, and its text
};

struct LayoutCheckOptions {
    // Object names of items a screen keeps out of view on purpose (a panel
    // parked beside the window until it slides in): they and everything
    // under them are not looked at.
    QStringList outOfViewOnPurpose = {};
    // Also find lines with Latin letters that a mirrored layout draws from
    // the left, and right-to-left lines that a layout which does not mirror
    // draws at the right while the app reads from the right
    // (textAgainstReading), and texts, controls and rows that a
    // Column (which places by y alone) leaves at the left of a mirrored
    // layout (itemAgainstReading). Screens turn it on once their texts
    // start at the reading side.
    bool readingSide = false;
    // Also find texts that print one of the app's icons as a font's glyph
    // ("←", "☁", or inside a label: "▶  Watch Now") where the icon set draws
    // it (iconAsText): a glyph comes from whatever font the machine holds
    // for it, or none.
    bool iconGlyphs = false;
};

// Every rule, the reading side and the icon glyphs included.
inline const LayoutCheckOptions kEveryRule{{}, true, true};

// Every finding in what `window` draws now.
std::vector<LayoutFinding> layoutFindings(QQuickWindow& window, const LayoutCheckOptions& options = {});

// Waits until the scene is at rest and drawn, then checks it: a failure
// lists every finding.
testing::AssertionResult layoutSound(QQuickWindow& window, const LayoutCheckOptions& options = {});

// One language and window size a screen is checked in.
struct LayoutPass {
    QString language; // "en" or "ar", set the way the language setting sets it
    QSize size;
    std::string name() const;
};

// English and Arabic, each at 1280×820 and 1920×1080.
const std::vector<LayoutPass>& layoutPasses();

// For a window that stays open: switches the app's language and resizes
// `window` for each pass, waits for the scene to settle and runs `body`;
// then English and the window's first size again.
void forEachLayoutPass(QQuickWindow& window, const std::function<void(const LayoutPass&)>& body);

// An item filling `window` that mirrors with the app's direction the way
// the route stack mirrors each screen, so a widget a test puts in a bare
// window lays out as it does in the app, in Arabic too. `content`, when
// given, is placed on it and kept at its size. The window's content item
// owns it.
QQuickItem* appPage(QQuickWindow& window, QQmlEngine& engine, QQuickItem* content = nullptr);

// layoutSound in every pass of forEachLayoutPass; a failure names the pass
// of each finding. With `shotName`, what each pass draws is also saved as
// the artifact `<shotName>_<language>_<width>x<height>.png` for people to
// look at.
testing::AssertionResult layoutSoundInEveryPass(QQuickWindow& window, const LayoutCheckOptions& options = {},
                                                const QString& shotName = {});

} // namespace olvotest
