import QtQuick
import QtQuick.Templates as T
import Aktenhort

// A compact Material 3 check box with its label as one row; the whole row
// toggles, and screen readers hear one check box named by the label.
T.CheckBox {
    id: root

    implicitWidth: leftPadding + rightPadding + indicatorBox.width + spacing + label.implicitWidth
    implicitHeight: 40
    padding: 0
    spacing: 4
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    font.family: Theme.fontFamily
    font.pixelSize: 14
    font.letterSpacing: 0.25

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    Keys.onReturnPressed: (event) => toggleFromKey(event)
    Keys.onEnterPressed: (event) => toggleFromKey(event)

    function toggleFromKey(event) {
        event.accepted = true
        if (enabled) {
            toggle()
            clicked()
        }
    }

    readonly property color boxColor: !enabled
        ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
        : (checked ? Theme.primary : Theme.onSurfaceVariant)

    indicator: Item {
        id: indicatorBox
        x: root.leftPadding
        y: (root.height - height) / 2
        width: 40
        height: 40

        StateLayer {
            anchors.fill: parent
            radius: width / 2
            color: root.checked ? Theme.primary : Theme.onSurface
            hovered: root.hovered
            pressed: root.pressed
            focused: root.visualFocus
        }
        Rectangle {
            anchors.centerIn: parent
            width: 18
            height: 18
            radius: 2
            color: root.checked ? root.boxColor : "transparent"
            border.width: root.checked ? 0 : 2
            border.color: root.boxColor

            Icon {
                anchors.centerIn: parent
                visible: root.checked
                name: "check"
                size: 16
                color: Theme.onPrimary
            }
        }
        FocusRing {
            controlRadius: 20
            visible: root.visualFocus
        }
    }

    contentItem: Text {
        id: label
        leftPadding: indicatorBox.width + root.spacing
        text: root.text
        font: root.font
        color: root.enabled ? Theme.onSurface
                            : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
