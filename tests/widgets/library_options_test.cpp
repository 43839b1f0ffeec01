// The item options menu: its entries and labels as the caller dresses
// them, Back closing with no choice, and on the real view a held OK that
// neither chooses nor repeats into an entry, also when a repeat reaches it
// as a release and a press.
#include "navigation/navigator.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/keyboard_state.h"
#include "widgets/library_tiles.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

// Builds the library item the menu is opened on. Only the name and the type vary; the id and
// stream address are the same for each call.
Channel film(const QString& name, const QString& type = QStringLiteral("movie"))
{
    Channel c;
    c.id = QStringLiteral("m1");
    c.name = name;
    c.streamUrl = QStringLiteral("http://h/movie/u/p/1.mp4");
    c.type = type;
    return c;
}

// The answer of one menu: unset while it is open.
struct Answer {
    // Needed beside choice because an empty choice is a real answer: after Back, done is true and
    // choice is still unset.
    bool done = false;
    std::optional<LibraryOption> choice;
};

// The item and the params come by value so that they live in the coroutine while it waits. nav and
// out are plain pointers and must outlive the menu. A QCoro task starts at the call and runs on
// when its handle is dropped, so open() can ignore the returned task.
QCoro::Task<void> ask(Navigator* nav, Channel item, LibraryOptionsParams p, Answer* out)
{
    auto t = library_tiles::showLibraryOptions(nav, std::move(item), std::move(p));
    out->choice = co_await t;
    out->done = true;
}

class LibraryOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        // The keyboard state is shared by the whole process; keys left held by an earlier test
        // would otherwise count here.
        KeyboardState::instance().clear();
        // The page below the menu. With it the depth is 1 when no menu is open, which the tests
        // check after closing.
        nav.pushRoute(new Route(QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/PageA.qml")), {}, RouteTransition{}));
    }
    // The installed clock is a member of this fixture, so it is taken out before the fixture is
    // destroyed.
    void TearDown() override { Clock::install(nullptr); }
    // The dialog can be looked up right after ask() because that call runs up to its first wait,
    // by which time the route is pushed. Gives null when there is no route or the top one holds no
    // dialog.
    LibraryOptionsDialog* open(Answer* out, LibraryOptionsParams p = {}, Channel item = film(QStringLiteral("Heat (1995)")))
    {
        ask(&nav, std::move(item), std::move(p), out);
        Route* top = nav.current();
        return top ? top->findChild<LibraryOptionsDialog*>() : nullptr;
    }
    ManualClock clock;
    Navigator nav;
};

TEST_F(LibraryOptions, EntriesLabelsAndChoices)
{
    Answer a;
    LibraryOptionsDialog* d = open(&a);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->entries(), QList<int>({0, 2, -1})) << "play, remove, cancel";
    EXPECT_EQ(d->removeLabel(), "Remove from favorites");
    EXPECT_EQ(d->removeColor(), QColor(0xFF, 0x3B, 0x3B));
    EXPECT_EQ(d->headerTone(), "danger");
    EXPECT_EQ(d->title(), "Heat (1995)");
    d->choose(int(LibraryOption::details)); // not offered: no choice
    // No event loop runs in between: choose() resumes the waiting coroutine before it returns, so
    // the answer can be read on the next line.
    ASSERT_TRUE(a.done);
    EXPECT_FALSE(a.choice);
    EXPECT_EQ(nav.depth(), 1);

    LibraryOptionsParams p;
    p.showDetails = true;
    p.removeLabel = QStringLiteral("Add to favorites");
    p.removeColor = QColor(0x12, 0x34, 0x56);
    p.headerTone = OlvoTone::brand;
    Answer b;
    d = open(&b, p);
    ASSERT_TRUE(d);
    // The numbers name entries, not positions: remove is 2 here and was also 2 above, where 1 was
    // left out.
    EXPECT_EQ(d->entries(), QList<int>({0, 1, 2, -1})) << "details between play and remove";
    EXPECT_EQ(d->removeLabel(), "Add to favorites");
    EXPECT_EQ(d->removeColor(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(d->headerTone(), "brand");
    d->choose(int(LibraryOption::details));
    EXPECT_EQ(b.choice, std::optional<LibraryOption>(LibraryOption::details));

    for (LibraryOption o : {LibraryOption::play, LibraryOption::remove}) {
        Answer c;
        // Each round gets its own Answer, which the coroutine has finished writing to before it
        // goes out of scope.
        open(&c, p)->choose(int(o));
        EXPECT_EQ(c.choice, std::optional<LibraryOption>(o));
    }
}

TEST_F(LibraryOptions, ShownNameByKind)
{
    EXPECT_EQ(LibraryOptionsDialog::shownName(film(QStringLiteral("Heat (1995)"))), "Heat (1995)");
    EXPECT_EQ(LibraryOptionsDialog::shownName(film(QStringLiteral("News 24 (1995)"), QStringLiteral("live"))),
              "News 24 (1995)")
        << "channels keep their cleaned name";
}

TEST_F(LibraryOptions, BackClosesAtItsKeyDownAndItsReleaseIsSwallowed)
{
    using T = TvKeyEvent;
    Answer a;
    LibraryOptionsDialog* d = open(&a);
    // True means the dialog took the key. It closes on a key down only, so this release is used up
    // and the menu stays open.
    EXPECT_TRUE(d->handleKey(T::make(T::Up, TvKeys::GoBack))) << "the release of a Back from below";
    EXPECT_FALSE(a.done);
    EXPECT_FALSE(d->handleKey(T::make(T::Down, Qt::Key_Down))) << "arrows go to the entries";
    EXPECT_TRUE(d->handleKey(T::make(T::Down, Qt::Key_Escape)));
    ASSERT_TRUE(a.done);
    EXPECT_FALSE(a.choice);
    EXPECT_EQ(nav.depth(), 1);
}

// The real view on the QML stack, driven by window key events.
class LibraryOptionsView : public LibraryOptions {
protected:
    void SetUp() override
    {
        // The base goes first: the navigator must have its page before the stack is bound to it
        // below.
        LibraryOptions::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Connected before the window is created, so that warnings from loading the QML are
        // collected too.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        QQmlComponent c(&engine, QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/StackWindow.qml")));
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        window->resize(800, 600);
        stack = window->property("stack").value<QQuickItem*>();
        stack->setProperty("navigator", QVariant::fromValue<QObject*>(&nav));
        window->requestActivate();
        // Items get active focus only in an active window, and the tests below wait for and
        // compare active focus.
        ASSERT_TRUE(olvotest::waitUntil([this] { return window->isActive(); }, 30000));
    }
    void TearDown() override
    {
        // Destroyed before the check, so that warnings raised while the items go away are counted.
        // The message below is built only on failure, so first() is not called on an empty list.
        window.reset();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
        LibraryOptions::TearDown();
    }
    void key(QEvent::Type type, int k, bool repeat = false)
    {
        QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(window.get(), &e);
    }
    void press(int k)
    {
        key(QEvent::KeyPress, k);
        key(QEvent::KeyRelease, k);
    }
    QQuickItem* item(const char* name) { return olvotest::findItem(stack, QString::fromLatin1(name)); }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // Owned by the window, so it is not valid after the window is reset.
    QQuickItem* stack = nullptr;
    QList<QQmlError> warnings;
};

TEST_F(LibraryOptionsView, HeldOkChoosesNothingAndArrowsWalkTheEntries)
{
    LibraryOptionsParams p;
    p.showDetails = true;
    Answer a;
    open(&a, p);
    ASSERT_TRUE(olvotest::waitUntil([&] {
        QQuickItem* c = item("library-opt-cancel");
        // The null check covers the turns of the loop before the view has made its items.
        return c && c->hasActiveFocus();
    })) << "Cancel has the focus first";
    EXPECT_TRUE(item("library-opt-details")->isVisible());
    // The OK that opened the menu by being held: repeats, then its release.
    for (int i = 0; i < 6; ++i) {
        key(QEvent::KeyRelease, Qt::Key_Return, true);
        key(QEvent::KeyPress, Qt::Key_Return, true);
    }
    // A repeat the toolkit failed to pair: a release and a press at once.
    key(QEvent::KeyRelease, Qt::Key_Return);
    // Not marked as a repeat, unlike those in the loop. The manual clock has not moved since the
    // menu opened, so this press comes at the same instant.
    key(QEvent::KeyPress, Qt::Key_Return);
    key(QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_FALSE(a.done);
    // The only step of the clock in this test: the keys from here on come 200 after the opening
    // and count as new presses.
    clock.advance(200);
    press(Qt::Key_Up);
    EXPECT_TRUE(item("library-opt-remove")->hasActiveFocus());
    press(Qt::Key_Up);
    EXPECT_TRUE(item("library-opt-details")->hasActiveFocus());
    press(Qt::Key_Return);
    ASSERT_TRUE(a.done);
    EXPECT_EQ(a.choice, std::optional<LibraryOption>(LibraryOption::details));
}

TEST_F(LibraryOptionsView, WithoutDetailsUpFromRemoveReachesPlayAndEscapeCloses)
{
    Answer a;
    open(&a);
    ASSERT_TRUE(olvotest::waitUntil([&] {
        QQuickItem* c = item("library-opt-cancel");
        return c && c->hasActiveFocus();
    })) << "Cancel has the focus first";
    // The item exists even when details are not offered; it is only hidden.
    EXPECT_FALSE(item("library-opt-details")->isVisible());
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    // Two steps up from Cancel: remove, then play. The hidden details entry between them takes no
    // step.
    EXPECT_TRUE(item("library-opt-play")->hasActiveFocus());
    // Only the press is sent: the menu must close without waiting for the release.
    key(QEvent::KeyPress, Qt::Key_Escape);
    ASSERT_TRUE(a.done);
    EXPECT_FALSE(a.choice);
}

} // namespace
