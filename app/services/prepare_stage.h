#pragma once

#include <QString>

// The stages of preparing a catalogue section, in the order they are
// reported: checking the request, fetching categories, downloading the item
// list, preparing the store, ready.
enum class PrepareStage { checking, categories, downloading, preparing, ready };

// The stage's name as the section loader shows it ("checking", ...).
inline QString prepareStageName(PrepareStage s)
{
    switch (s) {
    case PrepareStage::checking:
        return QStringLiteral("checking");
    case PrepareStage::categories:
        return QStringLiteral("categories");
    case PrepareStage::downloading:
        return QStringLiteral("downloading");
    case PrepareStage::preparing:
        return QStringLiteral("preparing");
    case PrepareStage::ready:
        return QStringLiteral("ready");
    }
    return QString();
}
