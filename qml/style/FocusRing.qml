import QtQuick
import Aktenhort

// Keyboard focus indicator: a 3 px ring in the secondary colour, 2 px
// outside the control's shape.
Rectangle {
    property real controlRadius: 0

    anchors.fill: parent
    anchors.margins: -5
    radius: controlRadius > 0 ? controlRadius + 5 : 0
    color: "transparent"
    border.width: 3
    border.color: Theme.secondary
}
