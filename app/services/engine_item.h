#pragma once

#include <QString>

// The fields of a catalogue item that engine routing, pins and the native
// screens read and copy.
struct EngineItem {
    QString id;
    QString name;
    QString streamUrl;
    QString logoUrl;
    QString groupTitle;
    QString tvgId;
    QString tvgChno;
    QString tvgProgram;
    QString type; // "live", "movie", "series", "radio", "catchup"
    int catchupDays = 0;

    bool operator==(const EngineItem&) const = default;
};
