// The lines of the player's log that fail an end-to-end run as QML warnings,
// and the player's own lines that must not.
#include "e2e_driver/qml_warning.h"
#include "services/cached_image_provider.h"

#include <gtest/gtest.h>

TEST(E2eDriverQmlWarning, TheEnginesWarningsCountAndThePlayersOwnLinesDoNot)
{
    const struct {
        const char* line;
        bool warning;
    } cases[] = {
        {"qrc:/Olvo/screens/SettingsScreen.qml:412: TypeError: Property 'focusRow' of object SettingsPage_QMLTYPE_12(0x55d0e) is not a function", true},
        {"qrc:/Olvo/widgets/catchup/CatchupProgrammeRow.qml:30:5: QML Item: Binding loop detected for property \"width\"", true},
        {"QML Text: Binding loop detected for property \"implicitWidth\"", true},
        {"QQuickItem: Cannot set activeFocusOnTab to false once item is the active focus item.", true},
        {"qrc:/Olvo/AppShell.qml:88:9: QML Image: Cannot open: qrc:/Olvo/assets/missing.png", true},
        {"qrc:/Olvo/widgets/CachedImage.qml:35:5: QML Image: Binding loop detected for property \"width\"", true},
        {"qrc:/Olvo/screens/HomeScreen.qml:7: ReferenceError: homeRail is not defined", true},
        {"<Unknown File>: Can't assign to existing role 'title' of different type [String -> Number]", true},
        // A file address the log's scrubber shortened.
        {"<url>: TypeError: Cannot read property 'width' of null", true},
        {"QQmlComponent: Created graphical object was not placed in the graphics scene.", true},
        {"[Navigator] push qrc:/Olvo/screens/HomeScreen.qml", false},
        // A provider's remote picture the network did not deliver.
        {"qrc:/Olvo/widgets/phone_browser/PhoneThumb.qml:14:5: QML QQuickImage: Host posters.example not found", false},
        {"qrc:/Olvo/widgets/PosterTile.qml:20:9: QML Image: Error transferring <url> - server replied: Not Found", false},
        {"qrc:/Olvo/widgets/PosterTile.qml:20:9: QML Image: Error transferring http://p.example/a.jpg - server replied: Forbidden", false},
        {"qrc:/Olvo/widgets/ChannelLogo.qml:11:5: QML QQuickImage: Connection refused", false},
        {"qrc:/Olvo/widgets/CachedImage.qml:36:5: QML QQuickImage*: remote picture not delivered", false},
        // The app's own image provider failing, and pictures whose address
        // the scrubber shortened: those count.
        {"qrc:/Olvo/widgets/CachedImage.qml:36:5: QML QQuickImage*: image not available", true},
        {"qrc:/Olvo/widgets/CachedImage.qml:36:5: QML QQuickImage*: image not decodable", true},
        {"qrc:/Olvo/widgets/CachedImage.qml:36:5: QML Image: Cannot open: <url>", true},
        {"<url>:36:5: QML Image: Host posters.example not found", false},
        {"<url>:36:5: QML Image: Cannot open: <url>", true},
        {"[Home] focus 1", false},
        {"PLAYER playing id=50000", false},
        {"[Startup] home shows the catalogue", false},
        {"[Library] open 1 items", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e2e::isQmlWarning(QByteArray(c.line)), c.warning) << c.line;
    // The words the app's image provider uses for a provider's picture its
    // server did not deliver.
    EXPECT_FALSE(e2e::isQmlWarning(QByteArray("qrc:/Olvo/widgets/CachedImage.qml:36:5: QML QQuickImage*: ") + kRemotePictureNotDelivered));
}
