// Drives Vantu_Player on an X display (run it under xvfb-run): starts the
// player, saves a screenshot of its window when the splash's first frame is
// shown and when the home screen's is, measures the times from process start
// and the resident memory once idle on the home screen, then closes the
// window as a window manager would (WM_DELETE_WINDOW) and waits for the
// player to exit. Prints one JSON object; exits 0 when every stage passed.
//
//   e2e_driver --player build/bin/Vantu_Player --out build/artifacts [--idle-ms 1000] [--timeout-ms 20000]
//
// With --script, once home is shown it runs steps separated by ";" in
// order (with --progress the player's lines and each step done are
// printed to standard error as they come): "key:<X keysym name>" presses and releases a key (the same key
// again no sooner than a person presses it twice), "sleep:<ms>",
// "hold:<X keysym name>:<ms>" holds a key down with auto-repeat,
// "line:<text>" waits for a log line holding the text printed since the
// last key, click or resize (lines after one action may come in any order),
// "seen:<text>" for one printed at any time (at start-up, say), "shot:<name>" saves
// a screenshot, "still:<name>" saves one once the picture has stopped
// changing (two grabs in a row, 200 ms apart, show the same picture; one
// that keeps changing for the whole time bound fails the run),
// "changed:<name>" the same once the picture also differs from the last
// screenshot's (without a name either saves nothing and only takes the
// picture as the one the next "changed" compares with), "moving:<name>"
// one once the picture differs from the last screenshot's and from the grab
// before it (a film that plays: its frames move on), "ended" waits for the player to quit by itself (it fails the
// run if it does not within the time bound; the steps after it are not
// run), "resize:<W>x<H>"
// moves the window to the screen's origin at
// that size, "click:<X>,<Y>" presses and releases the left mouse button
// there (window coordinates), "file:<path>" waits until a file exists there
// (a test running two players lets one go on once the other got somewhere),
// "mem:<name>" notes the player's resident and
// anonymous memory under "mem" in the report (with OLVO_E2E_SMAPS_DIR set,
// its memory map with each mapping's figures goes to <name>.smaps there, to
// see where the memory lies). A player that exits during the
// script is not closed again.
//
// A run in which the player logged a QML warning (a script error, a binding
// loop, an item refusing a property) fails, naming the lines, even when
// every stage passed: such a fault draws a screen wrongly without stopping it.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include "e2e_driver/qml_warning.h"
#include "support/child_process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#ifdef OLVO_E2E_XTEST
#include <X11/extensions/XTest.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

std::optional<Window> findWindow(Display* dpy, Window parent, const char* title)
{
    char* name = nullptr;
    if (XFetchName(dpy, parent, &name) && name) {
        const bool match = qstrcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes attrs;
        if (match && XGetWindowAttributes(dpy, parent, &attrs) && attrs.map_state == IsViewable)
            return parent;
    }
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findWindow(dpy, children[i], title);
    if (children)
        XFree(children);
    return found;
}

QImage grab(Display* dpy, Window w)
{
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs))
        return {};
    XImage* xi = XGetImage(dpy, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!xi)
        return {};
    QImage image(attrs.width, attrs.height, QImage::Format_RGB32);
    for (int y = 0; y < attrs.height; ++y)
        for (int x = 0; x < attrs.width; ++x)
            image.setPixel(x, y, QRgb(XGetPixel(xi, x, y)) | 0xff000000u);
    XDestroyImage(xi);
    return image;
}

// Two grabs show the same picture: one size, and no pixel apart by more
// than a few levels in any channel (a focus glow's slow pulse moves a few
// levels between grabs; a fade, a slide or a repaint moves many more).
bool samePicture(const QImage& a, const QImage& b)
{
    constexpr int kLevels = 16;
    if (a.isNull() || a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qRed(pa[x]) - qRed(pb[x])) > kLevels || std::abs(qGreen(pa[x]) - qGreen(pb[x])) > kLevels
                || std::abs(qBlue(pa[x]) - qBlue(pb[x])) > kLevels)
                return false;
    }
    return true;
}

void closeWindow(Display* dpy, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

// A time stamp for a sent event, later than every one before. Sent with no
// time (CurrentTime), a release and the next press of the same key carry the
// same stamp, and a toolkit that finds both queued takes the pair for an
// auto-repeat of a key held down.
Time nextEventTime()
{
    static QElapsedTimer since;
    static Time last = 0;
    if (!since.isValid())
        since.start();
    last = std::max<Time>(last + 1, Time(since.elapsed()) + 1);
    return last;
}

// The shortest time a person leaves between letting a key go and pressing
// it again. The player takes a second OK or Back that quickly for a bounce
// of the first one, as it does with a remote's.
constexpr int kSameKeyGapMs = 250;

// A key press and release as the X server would deliver them to the window,
// the press no sooner after the last release of the same key than a person
// presses it twice.
void sendKey(Display* dpy, Window w, const QByteArray& name)
{
    const KeySym sym = XStringToKeysym(name.constData());
    if (sym == NoSymbol)
        return;
    static QHash<QByteArray, QElapsedTimer> released;
    if (const auto last = released.constFind(name); last != released.cend() && last->elapsed() < kSameKeyGapMs)
        QThread::msleep(kSameKeyGapMs - last->elapsed());
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XKeyEvent ev{};
    ev.display = dpy;
    ev.window = w;
    ev.root = DefaultRootWindow(dpy);
    ev.subwindow = None;
    ev.time = CurrentTime;
    ev.same_screen = True;
    ev.keycode = XKeysymToKeycode(dpy, sym);
    ev.type = KeyPress;
    ev.time = nextEventTime();
    XSendEvent(dpy, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&ev));
    XFlush(dpy);
    QThread::msleep(40);
    ev.type = KeyRelease;
    ev.time = nextEventTime();
    XSendEvent(dpy, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&ev));
    XFlush(dpy);
    released[name].start();
}

// A left click at (x, y) of the window, as the X server would deliver it.
void sendClick(Display* dpy, Window w, int x, int y)
{
    XButtonEvent ev{};
    ev.display = dpy;
    ev.window = w;
    ev.root = DefaultRootWindow(dpy);
    ev.subwindow = None;
    ev.time = CurrentTime;
    ev.x = x;
    ev.y = y;
    Window child = 0;
    XTranslateCoordinates(dpy, w, ev.root, x, y, &ev.x_root, &ev.y_root, &child);
    ev.same_screen = True;
    ev.button = Button1;
    ev.type = ButtonPress;
    ev.time = nextEventTime();
    XSendEvent(dpy, w, True, ButtonPressMask, reinterpret_cast<XEvent*>(&ev));
    XFlush(dpy);
    QThread::msleep(40);
    ev.type = ButtonRelease;
    ev.time = nextEventTime();
    ev.state = Button1Mask;
    XSendEvent(dpy, w, True, ButtonReleaseMask, reinterpret_cast<XEvent*>(&ev));
    XFlush(dpy);
}

// A figure of /proc/<pid>/status in kB ("VmRSS:", "RssAnon:"), -1 when absent.
qint64 statusKb(qint64 pid, const QByteArray& field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 residentKb(qint64 pid) { return statusKb(pid, "VmRSS:"); }


} // namespace

// Holds a key down for `ms` milliseconds. Through the XTEST extension the
// X server repeats it as it repeats a keyboard's key (release and press
// pairs written together, which is how toolkits tell a repeat). Without
// it, the pairs are sent by hand every 50 ms after 500 ms.
static void holdKey(Display* dpy, Window w, const QByteArray& name, int ms)
{
    const KeySym sym = XStringToKeysym(name.constData());
    if (sym == NoSymbol)
        return;
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(dpy, sym);
#ifdef OLVO_E2E_XTEST
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor)) {
        XAutoRepeatOn(dpy);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XFlush(dpy);
        QThread::msleep(ulong(ms));
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XFlush(dpy);
        return;
    }
#endif
    XKeyEvent ev{};
    ev.display = dpy;
    ev.window = w;
    ev.root = DefaultRootWindow(dpy);
    ev.subwindow = None;
    ev.time = CurrentTime;
    ev.same_screen = True;
    ev.keycode = code;
    ev.type = KeyPress;
    XSendEvent(dpy, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&ev));
    XFlush(dpy);
    QThread::msleep(500);
    for (int t = 500; t < ms; t += 50) {
        ev.type = KeyRelease;
        XSendEvent(dpy, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&ev));
        ev.type = KeyPress;
        XSendEvent(dpy, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&ev));
        XFlush(dpy);
        QThread::msleep(50);
    }
    ev.type = KeyRelease;
    XSendEvent(dpy, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&ev));
    XFlush(dpy);
}

// One span of the player's performance log: "<name> <ms> ms" and fields
// "key=value" (a value may hold spaces: words without "=" belong to the
// value before them).
static QJsonObject perfSpan(const QString& text, qint64 seenMs)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QJsonObject span{{QStringLiteral("name"), words.value(0)}, {QStringLiteral("ms"), words.value(1).toDouble()},
                     {QStringLiteral("seen_ms"), double(seenMs)}};
    QString key, value;
    const auto flush = [&] {
        if (key.isEmpty())
            return;
        bool number = false;
        const double n = value.toDouble(&number);
        span.insert(key, number ? QJsonValue(n) : QJsonValue(value));
    };
    for (qsizetype i = 3; i < words.size(); ++i) {
        const qsizetype eq = words.at(i).indexOf(QLatin1Char('='));
        if (eq > 0) {
            flush();
            key = words.at(i).left(eq);
            value = words.at(i).mid(eq + 1);
        } else if (!key.isEmpty()) {
            value += QLatin1Char(' ') + words.at(i);
        }
    }
    flush();
    return span;
}

int main(int argc, char** argv)
{
    // The driver ends with whoever started it, and its player with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    const QCommandLineOption player(QStringLiteral("player"), QStringLiteral("The Vantu_Player program."), QStringLiteral("path"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the screenshots."), QStringLiteral("dir"));
    const QCommandLineOption idle(QStringLiteral("idle-ms"), QStringLiteral("Idle time on home before measuring memory."), QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption timeout(QStringLiteral("timeout-ms"), QStringLiteral("Bound of every stage."), QStringLiteral("ms"), QStringLiteral("20000"));
    const QCommandLineOption waitLine(QStringLiteral("wait-line"),
                                      QStringLiteral("A log line (its start) to wait for, printed before or after home is shown."), QStringLiteral("text"));
    const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("Steps to run once home is shown."), QStringLiteral("steps"));
    const QCommandLineOption progress(QStringLiteral("progress"),
                                      QStringLiteral("Print the player's lines and each script step done to standard "
                                                     "error as they come."));
    cli.addOptions({player, out, idle, timeout, waitLine, script, progress});
    cli.process(app);

    QJsonObject report;
    // The player's performance spans ("[Perf] <name> <ms> ms key=value …",
    // printed when OLVO_PERF_LOG is set), each with the time it was read.
    QJsonArray perf;
    // The QML warnings the player printed.
    QStringList qmlWarnings;
    const auto finish = [&](QString failure) {
        if (!qmlWarnings.isEmpty()) {
            report.insert(QStringLiteral("qml_warnings"), QJsonArray::fromStringList(qmlWarnings));
            if (failure.isEmpty())
                failure = QStringLiteral("the player logged QML warnings:\n") + qmlWarnings.join(QLatin1Char('\n'));
        }
        if (!failure.isEmpty())
            report.insert(QStringLiteral("failure"), failure);
        if (!perf.isEmpty())
            report.insert(QStringLiteral("perf"), perf);
        std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
        return failure.isEmpty() ? 0 : 1;
    };

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return finish(QStringLiteral("no X display"));
    // A key released after the player closed its window targets a window
    // that is gone: not a failure of the run.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const QString outDir = cli.value(out);
    if (!outDir.isEmpty())
        QDir().mkpath(outDir);
    const int bound = cli.value(timeout).toInt();

    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::MergedChannels);
    olvotest::endWithStarter(proc);
    QElapsedTimer clock;
    clock.start();
    proc.start(cli.value(player), {});
    if (!proc.waitForStarted(bound))
        return finish(QStringLiteral("player did not start: ") + proc.errorString());

    const bool echo = cli.isSet(progress);
    QByteArray pending;
    QByteArray logTail;
    // Every line the player printed so far.
    QByteArrayList printed;
    // What the application state logged: where the catalogue came from.
    QJsonArray stateLines;
    // Takes one whole line into the log.
    const auto take = [&](const QByteArray& line) {
        logTail = (logTail + line + '\n').right(4000);
        printed.append(line);
        if (echo)
            std::fprintf(stderr, "player: %s\n", line.constData());
        if (line.startsWith("[AppProvider]"))
            stateLines.append(QString::fromUtf8(line));
        if (const qsizetype at = line.indexOf("[Perf] "); at >= 0)
            perf.append(perfSpan(QString::fromUtf8(line.mid(at + 7)), clock.elapsed()));
        if (e2e::isQmlWarning(line))
            qmlWarnings.append(QString::fromUtf8(line));
    };
    // Takes the whole lines read so far into the log; with `all`, the last
    // one too although no line end follows it (the player has ended).
    const auto absorb = [&](bool all = false) {
        pending += proc.readAll();
        for (qsizetype nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
            take(pending.left(nl));
            pending.remove(0, nl + 1);
        }
        if (all && !pending.isEmpty()) {
            take(pending);
            pending.clear();
        }
    };
    // Waits for a line holding `marker` among those printed from line
    // `from` on; by default, after the line the last such default wait
    // found, so start-up waits read the log in order. The start-up's waits
    // share twice the stage bound from the player's start; each wait has
    // at least the stage bound of its own, so a long script on a busy
    // machine is not cut short by the time its earlier steps took, and a
    // line already printed is always found.
    qsizetype inOrder = 0;
    const auto waitForLine = [&](const QByteArray& marker, qsizetype from = -1) -> bool {
        QElapsedTimer waited;
        waited.start();
        absorb();
        qsizetype next = from < 0 ? inOrder : from;
        for (;;) {
            for (; next < printed.size(); ++next)
                if (printed.at(next).contains(marker)) {
                    if (from < 0)
                        inOrder = next + 1;
                    return true;
                }
            if (proc.state() == QProcess::NotRunning)
                return false;
            if (clock.elapsed() >= bound * 2 && waited.elapsed() >= bound)
                return false;
            proc.waitForReadyRead(50);
            absorb();
        }
    };

    // Reads what the player printed for `ms` (a player whose output is not
    // read blocks once the pipe is full, and a blocked player's picture is
    // still for the wrong reason).
    const auto drain = [&](int ms) {
        QElapsedTimer gap;
        gap.start();
        for (qint64 left = ms; left > 0; left = ms - gap.elapsed()) {
            proc.waitForReadyRead(int(left));
            pending += proc.readAll();
            if (proc.state() == QProcess::NotRunning)
                return;
        }
    };

    QImage lastSaved; // the picture of the last screenshot
    const auto shoot = [&](const char* name) -> std::optional<Window> {
        const auto w = findWindow(dpy, DefaultRootWindow(dpy), "OlvoPlayer");
        if (!w)
            return std::nullopt;
        const QImage image = grab(dpy, *w);
        lastSaved = image;
        if (!outDir.isEmpty())
            image.save(outDir + QStringLiteral("/%1.png").arg(QLatin1String(name)));
        return w;
    };

    if (!waitForLine("[Startup] splash shown"))
        return finish(QStringLiteral("no splash frame; log:\n") + QString::fromUtf8(logTail));
    report.insert(QStringLiteral("splash_ms"), clock.elapsed());
    const auto window = shoot("splash");
    if (!window)
        return finish(QStringLiteral("no window titled OlvoPlayer"));
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, *window, &attrs);
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, *window, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
    XSizeHints hints{};
    long supplied = 0;
    const bool hasMin = XGetWMNormalHints(dpy, *window, &hints, &supplied) && (hints.flags & PMinSize);
    report.insert(QStringLiteral("window"), QJsonObject{{QStringLiteral("x"), rx}, {QStringLiteral("y"), ry},
                                                         {QStringLiteral("width"), attrs.width}, {QStringLiteral("height"), attrs.height},
                                                         {QStringLiteral("min_width"), hasMin ? hints.min_width : 0},
                                                         {QStringLiteral("min_height"), hasMin ? hints.min_height : 0}});

    if (!waitForLine("[Startup] home shown"))
        return finish(QStringLiteral("no home frame; log:\n") + QString::fromUtf8(logTail));
    report.insert(QStringLiteral("home_ms"), clock.elapsed());
    shoot("home");
    if (cli.isSet(waitLine)) {
        // The line counts wherever it stands in the log: what the start-up
        // prints as it goes (the catalogue, the archive channels) may come
        // before the home's first frame as well as after it.
        const bool seen = waitForLine(cli.value(waitLine).toUtf8(), 0);
        report.insert(QStringLiteral("state_log"), stateLines);
        if (!seen)
            return finish(QStringLiteral("no line \"%1\"; log:\n%2").arg(cli.value(waitLine), QString::fromUtf8(logTail)));
        report.insert(QStringLiteral("wait_line_ms"), clock.elapsed());
        shoot("waited");
    }

    // Grabs the window until two grabs in a row show the same picture (no
    // fade, scroll or repaint under way), then saves the last one. With
    // `from`, a picture still the same as `from` does not count: a player
    // that a busy machine keeps from drawing shows the picture before the
    // change as still as the one after it.
    // With `moving`, the two grabs in a row must differ instead.
    const auto shootStill = [&](Window w, const QString& name, const QImage& from = QImage(), bool moving = false) -> bool {
        constexpr int kGapMs = 200;
        QElapsedTimer waited;
        waited.start();
        QImage last = grab(dpy, w);
        while (waited.elapsed() < bound && proc.state() != QProcess::NotRunning) {
            drain(kGapMs);
            const QImage next = grab(dpy, w);
            if (samePicture(last, next) != moving && !last.isNull() && (from.isNull() || !samePicture(from, next))) {
                lastSaved = next;
                if (!outDir.isEmpty() && !name.isEmpty())
                    next.save(outDir + QStringLiteral("/%1.png").arg(name));
                return true;
            }
            last = next;
        }
        return false;
    };

    bool exitedInScript = false;
    if (cli.isSet(script)) {
        QJsonArray done;
        // The lines a step waits for are those printed since the last key,
        // click or resize (at first, since the line the start-up waited
        // for), in any order.
        qsizetype sinceAction = inOrder;
        for (const QString& step : cli.value(script).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString kind = step.section(QLatin1Char(':'), 0, 0);
            const QString arg = step.section(QLatin1Char(':'), 1);
            if (kind == QLatin1String("key") || kind == QLatin1String("hold") || kind == QLatin1String("click")
                || kind == QLatin1String("resize")) {
                absorb();
                sinceAction = printed.size();
            }
            if (kind == QLatin1String("key"))
                sendKey(dpy, *window, arg.toLatin1());
            else if (kind == QLatin1String("hold"))
                holdKey(dpy, *window, arg.section(QLatin1Char(':'), 0, 0).toLatin1(), arg.section(QLatin1Char(':'), 1).toInt());
            else if (kind == QLatin1String("sleep"))
                QThread::msleep(arg.toUInt());
            else if (kind == QLatin1String("shot"))
                shoot(arg.toUtf8().constData());
            else if (kind == QLatin1String("still") && !shootStill(*window, arg)) {
                report.insert(QStringLiteral("script_done"), done);
                return finish(QStringLiteral("script: the picture for \"%1\" did not stop changing; log:\n%2")
                                  .arg(arg, QString::fromUtf8(logTail)));
            }
            else if (kind == QLatin1String("changed") && !shootStill(*window, arg, lastSaved)) {
                report.insert(QStringLiteral("script_done"), done);
                return finish(QStringLiteral("script: the picture for \"%1\" did not change from the last one and stop; log:\n%2")
                                  .arg(arg, QString::fromUtf8(logTail)));
            }
            else if (kind == QLatin1String("moving") && !shootStill(*window, arg, lastSaved, true)) {
                report.insert(QStringLiteral("script_done"), done);
                return finish(QStringLiteral("script: the picture for \"%1\" did not change from the last one and move on; log:\n%2")
                                  .arg(arg, QString::fromUtf8(logTail)));
            }
            else if (kind == QLatin1String("ended")) {
                // The player quits by itself (its exit flushes what it still
                // has to write, which a busy machine makes slow).
                QElapsedTimer waited;
                waited.start();
                while (proc.state() != QProcess::NotRunning && waited.elapsed() < bound)
                    drain(50);
                if (proc.state() != QProcess::NotRunning) {
                    report.insert(QStringLiteral("script_done"), done);
                    return finish(QStringLiteral("script: the player did not end by itself; log:\n%1").arg(QString::fromUtf8(logTail)));
                }
                exitedInScript = true;
                done.append(step);
                break;
            }
            else if (kind == QLatin1String("mem")) {
                QJsonObject mem = report.value(QStringLiteral("mem")).toObject();
                mem.insert(arg, QJsonObject{{QStringLiteral("rss_kb"), residentKb(proc.processId())},
                                            {QStringLiteral("anon_kb"), statusKb(proc.processId(), "RssAnon:")}});
                report.insert(QStringLiteral("mem"), mem);
                const QString smapsDir = qEnvironmentVariable("OLVO_E2E_SMAPS_DIR");
                if (!smapsDir.isEmpty()) {
                    QFile in(QStringLiteral("/proc/%1/smaps").arg(proc.processId()));
                    QFile out(QDir(smapsDir).filePath(arg + QStringLiteral(".smaps")));
                    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                        out.write(in.readAll());
                }
            }
            else if (kind == QLatin1String("file")) {
                QElapsedTimer waited;
                waited.start();
                while (!QFileInfo::exists(arg) && waited.elapsed() < bound && proc.state() != QProcess::NotRunning)
                    drain(50);
                if (!QFileInfo::exists(arg)) {
                    report.insert(QStringLiteral("script_done"), done);
                    return finish(QStringLiteral("script: no file \"%1\"; log:\n%2").arg(arg, QString::fromUtf8(logTail)));
                }
            }
            else if (kind == QLatin1String("click"))
                sendClick(dpy, *window, arg.section(QLatin1Char(','), 0, 0).toInt(), arg.section(QLatin1Char(','), 1, 1).toInt());
            else if (kind == QLatin1String("resize")) {
                const int w = arg.section(QLatin1Char('x'), 0, 0).toInt();
                const int h = arg.section(QLatin1Char('x'), 1, 1).toInt();
                if (w > 0 && h > 0) {
                    XMoveResizeWindow(dpy, *window, 0, 0, unsigned(w), unsigned(h));
                    XFlush(dpy);
                }
            }
            else if ((kind == QLatin1String("line") || kind == QLatin1String("seen"))
                     && !waitForLine(arg.toUtf8(), kind == QLatin1String("seen") ? 0 : sinceAction)) {
                report.insert(QStringLiteral("script_done"), done);
                if (proc.state() != QProcess::NotRunning)
                    return finish(QStringLiteral("script: no line \"%1\"; log:\n%2").arg(arg, QString::fromUtf8(logTail)));
                exitedInScript = true;
                break;
            }
            done.append(step);
            if (cli.isSet(progress))
                std::fprintf(stderr, "e2e_driver: done %s\n", qPrintable(step));
        }
        report.insert(QStringLiteral("script_done"), done);
        if (proc.state() == QProcess::NotRunning || proc.waitForFinished(300))
            exitedInScript = true;
    }

    if (!exitedInScript) {
        QThread::msleep(cli.value(idle).toUInt());
        report.insert(QStringLiteral("idle_rss_kb"), residentKb(proc.processId()));
        report.insert(QStringLiteral("idle_anon_kb"), statusKb(proc.processId(), "RssAnon:"));
        closeWindow(dpy, *window);
    }
    if (proc.state() != QProcess::NotRunning && !proc.waitForFinished(bound)) {
        proc.kill();
        proc.waitForFinished(2000);
        absorb(true);
        return finish(QStringLiteral("player did not exit after its window closed"));
    }
    // What it printed up to its end counts too (a warning of a view torn
    // down on the way out, say).
    absorb(true);
    report.insert(QStringLiteral("exit_code"), proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1);
    XCloseDisplay(dpy);
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
        return finish(QStringLiteral("player exited with %1; log:\n%2").arg(proc.exitCode()).arg(QString::fromUtf8(logTail)));
    return finish({});
}
