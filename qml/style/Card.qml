import QtQuick
import QtQuick.Templates as T
import Aktenhort

// Material 3 card with 12 px corners. "elevated" (default) sits on
// surfaceContainerLow with a faint shadow, "filled" on
// surfaceContainerHighest, "outlined" on the surface with an outlineVariant
// border. Children go into the card's content.
T.Pane {
    id: root

    property string variant: "elevated"

    padding: 16
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight,
                             implicitContentHeight + topPadding + bottomPadding)

    font: Theme.font("bodyMedium", Theme.applicationFont)

    background: Item {
        Rectangle {
            visible: root.variant === "elevated"
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: 12
            color: Theme.shadow
            opacity: 0.15
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: root.variant === "filled" ? Theme.surfaceContainerHighest
                 : root.variant === "outlined" ? Theme.surface
                 : Theme.surfaceContainerLow
            border.width: root.variant === "outlined" ? 1 : 0
            border.color: Theme.outlineVariant
        }
    }
}
