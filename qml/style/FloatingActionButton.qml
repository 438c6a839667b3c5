import QtQuick
import QtQuick.Templates as T
import Aktenhort

// Material 3 extended floating action button: 56 px, 16 px corners, a
// 24 px icon and a label on primaryContainer.
T.Button {
    id: root

    property string iconName

    readonly property color contentColor: enabled
        ? Theme.onPrimaryContainer
        : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)

    implicitHeight: 56
    implicitWidth: Math.max(80, leftPadding + rightPadding + contentItem.implicitWidth)
    leftPadding: 16
    rightPadding: 20
    spacing: 12
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    font: Theme.font("labelLarge", Theme.applicationFont)

    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: (event) => activateFromKey(event)
    Keys.onEnterPressed: (event) => activateFromKey(event)

    function activateFromKey(event) {
        event.accepted = true
        if (enabled)
            clicked()
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: root.spacing

            Icon {
                visible: root.iconName !== ""
                name: root.iconName
                size: 24
                color: root.contentColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: root.text
                textFormat: Text.PlainText
                font: root.font
                color: root.contentColor
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
        }
    }

    background: Item {
        implicitHeight: 56

        // Level 3 elevation, approximated by two soft shadow layers.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            anchors.leftMargin: 1
            anchors.rightMargin: -1
            radius: 16
            color: Theme.shadow
            opacity: root.enabled ? 0.10 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: 16
            color: Theme.shadow
            opacity: root.enabled ? 0.18 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: root.enabled
                   ? Theme.primaryContainer
                   : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
        }
        StateLayer {
            anchors.fill: parent
            radius: 16
            color: Theme.onPrimaryContainer
            visible: root.enabled
            hovered: root.hovered
            pressed: root.pressed
            focused: root.visualFocus
        }
        FocusRing {
            controlRadius: 16
            visible: root.visualFocus
        }
    }
}
