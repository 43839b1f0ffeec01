/*
 * Maps each stage of a section's preparation to a fixed lower-case name.
 */
#pragma once

#include <QString>

// The stages of preparing a movies or series section, in order.
enum class PrepareStage { checking, categories, downloading, preparing, ready };

inline QString prepareStageName(PrepareStage s)
{
    switch (s) {
    case PrepareStage::checking: return QStringLiteral("checking");
    case PrepareStage::categories: return QStringLiteral("categories");
    case PrepareStage::downloading: return QStringLiteral("downloading");
    case PrepareStage::preparing: return QStringLiteral("preparing");
    case PrepareStage::ready: return QStringLiteral("ready");
    }
    // Reached only by a value cast from outside the enumerators; with no default case, the
    // compiler can warn of a stage left out above.
    return QStringLiteral("checking");
}
