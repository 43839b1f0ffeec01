import QtQuick
import Olvo

// A position whose page is not read yet.
Rectangle {
    radius: 12
    color: Theme.alpha("white", 0.05)
}
