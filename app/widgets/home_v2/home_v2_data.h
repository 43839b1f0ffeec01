#pragma once

#include <QString>
#include <QStringView>

// Text rules of the home screen that the title rules share.
class HomeV2Data {
public:
    // The cleaned title without a leading feed tag ("US - CNN" → "CNN").
    static QString cleanTitle(const QString& text);
    // The title without recognised two-letter qualifiers such as " (FR)".
    static QString stripQualifier(const QString& text);
    // The episode's own title after the last season/episode marker.
    static QString ownEpisodeTitle(const QString& text);
    // A code that `stripQualifier` removes.
    static bool isQualifierCode(QStringView code);
};
