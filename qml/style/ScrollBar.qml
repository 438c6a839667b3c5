import QtQuick
import QtQuick.Templates as T
import Aktenhort

// A thin scroll bar for long lists and texts: a 4 px thumb that widens
// while hovered or dragged.
T.ScrollBar {
    id: root

    implicitWidth: 12
    implicitHeight: 12
    padding: 2
    minimumSize: 0.05
    visible: size < 1.0
    hoverEnabled: true

    // An indicator only: the list itself scrolls for screen readers.
    Accessible.ignored: true

    contentItem: Rectangle {
        implicitWidth: root.hovered || root.pressed ? 8 : 4
        implicitHeight: implicitWidth
        radius: width / 2
        color: Theme.onSurfaceVariant
        opacity: root.pressed ? 0.6 : root.hovered ? 0.5 : 0.3
    }
}
