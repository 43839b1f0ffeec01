#pragma once

#include "services/prepared/prepared_store_reader.h"

#include <QByteArray>

#include <memory>
#include <optional>

// Flags of a prepared section, one byte per record ordinal (1 = flagged).

// Records to leave out when Arabic content is hidden: those of a masked
// category and those whose key holds Arabic by the hide rule.
QByteArray hideArabicFlagsFromNames(const NamesIndex& index, const QByteArray* categoryMask);
// Records whose first significant letter (after spaces and ASCII digits) is
// in U+0600–U+06FF, for Arabic-first.
QByteArray arabicFlagsFromNames(const NamesIndex& index);
// One byte per category of the reader, 1 for an Arabic category; none when
// the section has no Arabic category.
std::optional<QByteArray> arabicCategoryMaskOf(const PreparedStoreReader& reader);
// The records of the masked categories.
QByteArray categoryOnlyFlags(const PreparedStoreReader& reader, const QByteArray& mask);
