#pragma once

// Compact, sanitised diagnostic texts of the player: its one-line state
// summary, the detail of the engine-wedged card, two-letter codes of
// recovery reasons, the form of a stream URL and a token cleaner. No text
// made here can hold a whole URL.

#include <QString>

#include <optional>

struct PlayerDiagLine {
    std::optional<double> bufferedAheadSecs;
    std::optional<int> recoveries;
    QString lastReason;
    std::optional<int> retryStep;
    QString rung; // "embed", "copyBack", "software"
    std::optional<qint64> lastStopMs;
    std::optional<qint64> lastOpenMs;
    std::optional<qint64> upSecs;
    QString urlForm;
};

namespace PlayerDiag {
QString token(const std::optional<QString>& text, int max = 40);
QString urlForm(const QString& url);
QString reasonCode(const QString& reason);
QString sanitize(const QString& text, int limit);
QString line(const PlayerDiagLine& in);
QString wedgeDetail(const QString& line, const QString& reason);
}
