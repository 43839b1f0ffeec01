/*
 * Numbers instances from one counter shared by all names: next for "a", "b", "a" gives 1, 2, 3,
 * and last for "a" is then 3.
 */
#include "utils/engine_op_trace.h"

#include <QHash>

namespace {
int g_counter = 0;
QHash<QString, int>& lastIds()
{
    static QHash<QString, int> ids;
    return ids;
}
} // namespace

int EngineIds::next(const QString& name)
{
    const int id = ++g_counter;
    lastIds().insert(name, id);
    return id;
}

std::optional<int> EngineIds::last(const QString& name)
{
    const auto it = lastIds().constFind(name);
    return it == lastIds().constEnd() ? std::nullopt : std::optional<int>(*it);
}
