import QtQuick
import QtQuick.Templates as T
import Aktenhort

// The state layer of a list row (hover, press, focus) and its focus border.
Item {
    id: root

    property T.AbstractButton control

    StateLayer {
        anchors.fill: parent
        color: Theme.onSurface
        visible: root.control.enabled
        hovered: root.control.hovered
        pressed: root.control.pressed
        focused: root.control.visualFocus
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 3
        border.color: Theme.secondary
        visible: root.control.visualFocus
    }
}
