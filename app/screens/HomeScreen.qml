import QtQuick

// The home screen; its sections, rails and navigation come with the home
// layouts.
Rectangle {
    id: root
    color: "#0B0812"
}
