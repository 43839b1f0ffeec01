#pragma once

// The native player's subtitle text: the lines of a cue as they are drawn,
// the direction of each line, and the font size for the screen.

#include "services/subtitle_prefs.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class SubtitleText {
public:
    static constexpr int kMaxUnits = 480;
    static constexpr int kMaxLines = 4;
    // At most 480 UTF-16 units (never splitting a pair), split at line
    // feeds, trimmed, empty and mark-only lines dropped, at most 4 lines.
    static QStringList lines(const QString& cue);
    static bool isRtlLine(const QString& line);
};

class SubtitleLayoutPolicy {
public:
    // The screen height times 0.03, 0.038 or 0.05, within 16..60.
    static double fontPx(SubtitleSize size, double screenHeight);
    // The track dialog's sample: 18, 22 or 30.
    static double sampleFontPx(SubtitleSize size);
};

// Where the subtitle block sits: side and bottom insets and its width.
struct SubtitleBlockPlacement {
    double sideInset = 0;
    double bottomInset = 0;
    double maxWidth = 0;
    bool operator==(const SubtitleBlockPlacement&) const = default;
};
SubtitleBlockPlacement subtitlePlacement(double screenWidth, double screenHeight, double safeLeft, double safeRight,
                                         double safeBottom, bool lift, double liftPx);

// The rules to QML: `SubtitleKit.lines(cue)` and the rest.
class SubtitleKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The user's subtitle style (`SubtitlePrefs`): size 0-2, colour, box.
    Q_PROPERTY(int styleSize READ styleSize NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor styleColor READ styleColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(bool styleBox READ styleBox NOTIFY styleChanged FINAL)
public:
    static SubtitleKit& instance();
    static SubtitleKit* create(QQmlEngine*, QJSEngine*);
    Q_INVOKABLE QStringList lines(const QString& cue) const { return SubtitleText::lines(cue); }
    Q_INVOKABLE bool isRtlLine(const QString& line) const { return SubtitleText::isRtlLine(line); }
    // `size`: 0 small, 1 medium, 2 large.
    Q_INVOKABLE double fontPx(int size, double screenHeight) const;
    Q_INVOKABLE double sampleFontPx(int size) const;
    Q_INVOKABLE double sideInset(double screenWidth, double safeLeft, double safeRight) const;
    Q_INVOKABLE double bottomInset(double screenHeight, double safeBottom, bool lift, double liftPx) const;
    Q_INVOKABLE double maxWidth(double screenWidth) const;
    int styleSize() const;
    QColor styleColor() const;
    bool styleBox() const;

signals:
    void styleChanged();

private:
    SubtitleKit();
};
