import QtQuick
import Olvo

// The home screen; its sections, rails and navigation come with the home
// layouts. Until then it shows what the catalogue holds.
OlvoAmbientBackground {
    id: root
    color: Theme.brandBackground
    tint: Theme.brandAccent
    // The application state the root provides.
    property QtObject provider: typeof appProvider !== "undefined" ? appProvider : null

    Text {
        objectName: "homeStatus"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        color: "#F2EEFF"
        font.pixelSize: 24
        text: !root.provider ? ""
            : root.provider.isLoading ? (root.provider.statusText !== "" ? root.provider.statusText : L10n.s.text("fetchingPlaylist"))
            : root.provider.errorText !== "" ? root.provider.errorText
            : L10n.s.text("liveTv") + " " + root.provider.liveCount
              + " · " + L10n.s.text("movies") + " " + root.provider.moviesCount
              + " · " + L10n.s.text("series") + " " + root.provider.seriesCount
    }
}
