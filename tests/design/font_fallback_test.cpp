// Texts without a font of their own use the application font the root sets:
// characters Inter lacks (emoji, Arabic, symbols) come from the Noto fonts.
#include "design/olvo_tokens.h"
#include "olvo_player_app.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

TEST(FontFallback, TheRootsFontReachesNotoForWhatInterLacks)
{
    // The application font belongs to the whole process, so it is kept here and put back once root
    // is gone, for the tests that follow.
    const QFont before = QGuiApplication::font();
    {
        OlvoPlayerApp root;
        const QFont app = QGuiApplication::font();
        ASSERT_EQ(app.families().value(0), QStringLiteral("Inter"));
        struct Case {
            const char* what;
            char32_t c;
        };
        const Case cases[] = {{"emoji", 0x1F600}, {"Arabic letter", 0x0646}};
        for (const Case& c : cases) {
            // Inter must lack the character, or finding it in another family below would prove
            // nothing.
            EXPECT_FALSE(QRawFont::fromFont(QFont(QStringLiteral("Inter"))).supportsCharacter(c.c)) << c.what;
            bool covered = false;
            // mid(1) skips Inter. hasFamily is asked first because Qt substitutes another font for
            // a family that is not installed, and that one could have the character.
            for (const QString& family : app.families().mid(1))
                covered = covered
                    || (QFontDatabase::hasFamily(family) && QRawFont::fromFont(QFont(family)).supportsCharacter(c.c));
            EXPECT_TRUE(covered) << c.what << " has no installed fallback in " << app.families().join(", ").toStdString();
        }

        // The emoji is drawn in colour through the application font.
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            QFont f = app;
            f.setPixelSize(40);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(image.rect(), Qt::AlignCenter, QString::fromUcs4(U"\U0001F600"));
        }
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor px = image.pixelColor(x, y);
                // A plain white glyph on black blends to greys, where red and blue match and the
                // difference is 0. A yellow pixel such as (255, 200, 40) gives 215 and adds 1.
                coloured += qAbs(px.red() - px.blue()) > 60;
            }
        EXPECT_GT(coloured, 50);
    }
    QGuiApplication::setFont(before);
}
