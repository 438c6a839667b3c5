import QtQuick
import Aktenhort

// Material 3 linear progress indicator, determinate: a 4 px track with the
// share `value` (0 to 1) in the primary colour and a gap before the rest.
// Screen readers hear a progress bar named by `name` and the value in
// per cent.
Item {
    id: root

    property real value: 0
    property string name
    readonly property real clamped: Math.max(0, Math.min(1, value))

    implicitWidth: 240
    implicitHeight: 4

    Accessible.role: Accessible.ProgressBar
    Accessible.name: (name !== "" ? name + ", " : "") + Math.round(clamped * 100) + " %"

    Rectangle {
        id: indicator
        width: Math.round(root.width * root.clamped)
        height: parent.height
        radius: height / 2
        color: Theme.primary
    }
    Rectangle {
        readonly property real gap: indicator.width > 0 ? 4 : 0
        x: indicator.width + gap
        width: Math.max(0, root.width - x)
        height: parent.height
        radius: height / 2
        color: Theme.secondaryContainer
    }
}
