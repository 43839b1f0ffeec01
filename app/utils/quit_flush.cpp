/*
 * Keeps a process-wide list of named shutdown steps and runs them by stage. add stores a step
 * under a fresh id and sees to the one connection to the application's quit; remove takes a step
 * out by that id. run and order work on a sorted copy taken under the lock.
 */
#include "utils/quit_flush.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

struct Step {
    int id;
    QuitStage stage;
    QString name;
    std::function<void()> run;
};

struct Registry {
    QMutex lock;
    std::vector<Step> steps;
    int nextId = 1;
    bool hooked = false;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// The steps of `from` on, ordered by stage, then by the order they came in.
std::vector<Step> ordered(QuitStage from)
{
    Registry& r = registry();
    QMutexLocker l(&r.lock);
    std::vector<Step> out;
    for (const Step& s : r.steps)
        if (int(s.stage) >= int(from))
            out.push_back(s);
    // The sort must be stable, as it alone keeps the adding order among steps of equal stage.
    std::stable_sort(out.begin(), out.end(), [](const Step& a, const Step& b) { return int(a.stage) < int(b.stage); });
    return out;
}

} // namespace

int QuitFlush::add(QuitStage stage, QString name, std::function<void()> step)
{
    Registry& r = registry();
    bool hook = false;
    int id = 0;
    {
        QMutexLocker l(&r.lock);
        id = r.nextId++;
        r.steps.push_back(Step{id, stage, std::move(name), std::move(step)});
        // A step added before the application object exists is stored all the same; the first add
        // after that makes the connection. The flag changes under the lock, so two threads cannot
        // both connect.
        if (!r.hooked && QCoreApplication::instance()) {
            r.hooked = true;
            hook = true;
        }
    }
    // One connection for every step: the order is the stages', never the
    // order in which objects happened to connect.
    if (hook)
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                         [] { QuitFlush::run(); }, Qt::DirectConnection);
    return id;
}

void QuitFlush::remove(int id)
{
    Registry& r = registry();
    QMutexLocker l(&r.lock);
    r.steps.erase(std::remove_if(r.steps.begin(), r.steps.end(), [id](const Step& s) { return s.id == id; }), r.steps.end());
}

void QuitFlush::run(QuitStage from)
{
    // Steps added while this loop runs are not in the copy and wait for another run. Steps are not
    // used up: a second call runs them again.
    for (const Step& s : ordered(from)) {
        // A step removed by an earlier one (its owner went) is skipped.
        bool present = false;
        {
            // The lock is let go before the step runs. QMutex is not recursive, so a step that
            // calls add or remove would otherwise block itself.
            Registry& r = registry();
            QMutexLocker l(&r.lock);
            present = std::any_of(r.steps.begin(), r.steps.end(), [&](const Step& x) { return x.id == s.id; });
        }
        if (!present)
            continue;
        // A step that throws is logged, and the later ones still run.
        try {
            s.run();
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Quit]" << s.name << "failed:" << e.what();
        } catch (...) {
            qWarning().noquote() << "[Quit]" << s.name << "failed";
        }
    }
}

QStringList QuitFlush::order()
{
    QStringList names;
    for (const Step& s : ordered(QuitStage::views))
        names.append(s.name);
    return names;
}
