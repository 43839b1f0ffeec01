// The preview pane's heart over the real browser state: OK on it toggles the
// focused channel through the stored favourites, the pane's info follows the
// answer, and a movies section has no pane to toggle from.
#include "screens/browser_fixture.h"

using olvotest::run;

namespace {

class BrowserPreviewFavorite : public BrowserFixture {
protected:
    std::unique_ptr<BrowserScreenState> openLive()
    {
        auto data = std::make_shared<PlaylistData>();
        for (int i = 0; i < 3; ++i) {
            Channel c;
            c.id = QStringLiteral("c%1").arg(i);
            c.name = QStringLiteral("News %1").arg(i);
            c.streamUrl = QStringLiteral("http://h/live/u/p/%1.ts").arg(i);
            c.groupTitle = "News";
            c.type = "live";
            data->liveTv.append(c);
        }
        fixedCatalog = data;
        auto state = std::make_unique<BrowserScreenState>();
        BrowserSources src = sources();
        src.isFavorite = [this](const Channel& c) { return favorites.contains(c.streamUrl); };
        src.toggleFavoriteStored = [this](Channel c) -> QCoro::Task<void> {
            toggled.append(c.streamUrl);
            if (!favorites.remove(c.streamUrl))
                favorites.insert(c.streamUrl);
            co_return;
        };
        state->setSources(src);
        state->setSection(ContentSection::live);
        state->start();
        return state;
    }

    QSet<QString> favorites;
    QStringList toggled;
};

TEST_F(BrowserPreviewFavorite, OkOnTheHeartTogglesTheFocusedChannel)
{
    auto s = openLive();
    s->key(Qt::Key_Right); // the channel list
    s->key(Qt::Key_Down);  // "News 1"
    s->key(Qt::Key_Right); // the pane, on Watch Now
    ASSERT_EQ(s->zone(), BrowserScreenState::Zone::preview);
    s->key(Qt::Key_Right); // the heart
    ASSERT_EQ(s->previewAction(), 1);
    EXPECT_FALSE(s->focusedInfo().value("favorite").toBool());

    s->key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return toggled.size() == 1; }));
    EXPECT_EQ(toggled[0], "http://h/live/u/p/1.ts");
    EXPECT_TRUE(s->focusedInfo().value("favorite").toBool());
    EXPECT_EQ(s->zone(), BrowserScreenState::Zone::preview) << "the heart stays focused";

    // Tapping the heart toggles it back; nothing plays either way.
    s->togglePreviewFavorite();
    ASSERT_TRUE(olvotest::waitUntil([&] { return toggled.size() == 2; }));
    EXPECT_FALSE(s->focusedInfo().value("favorite").toBool());
}

TEST_F(BrowserPreviewFavorite, TheHeartFollowsTheFocusedChannel)
{
    favorites.insert("http://h/live/u/p/2.ts");
    auto s = openLive();
    s->key(Qt::Key_Right);
    EXPECT_FALSE(s->focusedInfo().value("favorite").toBool());
    s->key(Qt::Key_Down);
    s->key(Qt::Key_Down);
    EXPECT_EQ(s->focusedInfo().value("name").toString(), "News 2");
    EXPECT_TRUE(s->focusedInfo().value("favorite").toBool());
}

} // namespace
