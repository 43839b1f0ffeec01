#pragma once

// The start-up timeline of Vantu_Player as the e2e driver reports it (the
// "perf" spans the player logs with OLVO_PERF_LOG set): spans gathered over
// several runs and printed as one table of medians, in the order the steps
// end.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace olvobench {

class StartupSpans {
public:
    // The spans of one run's driver report.
    void add(const QJsonObject& report)
    {
        std::map<QString, int> seen;
        for (const QJsonValue& v : report.value(QStringLiteral("perf")).toArray()) {
            const QJsonObject s = v.toObject();
            if (!s.contains(QStringLiteral("at_ms")))
                continue; // a span of the catalogue's reads, not of the timeline
            QString name = s.value(QStringLiteral("name")).toString();
            if (s.contains(QStringLiteral("step")))
                name += QStringLiteral(" [") + s.value(QStringLiteral("step")).toString() + QLatin1Char(']');
            // Only the first of a name in a run: the start-up's own.
            if (seen[name]++)
                continue;
            Row& r = _rows[name];
            r.ms.push_back(s.value(QStringLiteral("ms")).toDouble());
            r.cpu.push_back(s.value(QStringLiteral("cpu_ms")).toDouble());
            r.at.push_back(s.value(QStringLiteral("at_ms")).toDouble());
        }
    }

    // The median of one span's wall time (-1 without it).
    double medianMs(const QString& name) const
    {
        const auto it = _rows.find(name);
        return it == _rows.end() ? -1 : median(it->second.ms);
    }

    void print(const char* title) const
    {
        std::vector<std::pair<double, QString>> order;
        for (const auto& [name, r] : _rows)
            order.emplace_back(median(r.at), name);
        std::sort(order.begin(), order.end());
        std::fprintf(stderr, "\n%s: medians over runs (wall ms, UI-thread CPU ms, ends at ms since process start)\n", title);
        std::fprintf(stderr, "  %-78s %8s %8s %8s %5s\n", "span", "wall", "cpu", "end at", "runs");
        for (const auto& [at, name] : order) {
            const Row& r = _rows.at(name);
            std::fprintf(stderr, "  %-78s %8.1f %8.1f %8.0f %5zu\n", qPrintable(name.left(78)), median(r.ms), median(r.cpu), at,
                         r.ms.size());
        }
    }

    static double median(std::vector<double> v)
    {
        if (v.empty())
            return -1;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    struct Row {
        std::vector<double> ms, cpu, at;
    };
    std::map<QString, Row> _rows;
};

} // namespace olvobench
