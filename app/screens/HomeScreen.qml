import QtQuick
import Olvo

// The home screen; its sections, rails and navigation come with the home
// layouts.
OlvoAmbientBackground {
    id: root
    color: Theme.brandBackground
    tint: Theme.brandAccent
}
