#pragma once

#include <QString>

#include <optional>

// The key under which a film, or every episode of a series, keeps its audio
// choice: "m|<title key>[|year]" or "s|<series title key>", at most 96
// characters. None for other types and unparsable titles.
class AudioTitleKey {
public:
    static constexpr int kMaxLength = 96;
    static std::optional<QString> of(const QString& title, const QString& type);
};
