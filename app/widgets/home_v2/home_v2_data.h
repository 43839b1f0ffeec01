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
    // The end of a leading feed tag with its dash and the spaces after it
    // ("^[A-Z]{2}(?:-[A-Z]{2,5})?\s+-\s+"), or -1.
    static qsizetype feedTagHeadEnd(QStringView text);
    // A code that `stripQualifier` removes.
    static bool isQualifierCode(QStringView code);
};
