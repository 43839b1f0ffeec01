#pragma once

// Left and right in reading order: under right-to-left text the horizontal
// arrows swap, so screens add `step` to an index that runs in reading order.

#include <Qt>
#include <optional>

enum class DpadSide { start, end };

class DpadHorizontal {
public:
    static bool isHorizontal(int logicalKey) { return logicalKey == Qt::Key_Left || logicalKey == Qt::Key_Right; }
    static int toLogical(int logicalKey, Qt::LayoutDirection dir)
    {
        if (dir != Qt::RightToLeft)
            return logicalKey;
        if (logicalKey == Qt::Key_Left)
            return Qt::Key_Right;
        if (logicalKey == Qt::Key_Right)
            return Qt::Key_Left;
        return logicalKey;
    }
    static std::optional<DpadSide> sideOf(int logicalKey, Qt::LayoutDirection dir)
    {
        const int k = toLogical(logicalKey, dir);
        if (k == Qt::Key_Left)
            return DpadSide::start;
        if (k == Qt::Key_Right)
            return DpadSide::end;
        return std::nullopt;
    }
    static int step(int logicalKey, Qt::LayoutDirection dir)
    {
        const auto s = sideOf(logicalKey, dir);
        if (!s)
            return 0;
        return *s == DpadSide::start ? -1 : 1;
    }
};
