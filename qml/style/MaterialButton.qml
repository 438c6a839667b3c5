import QtQuick
import QtQuick.Templates as T
import Aktenhort

// Material 3 common button: 40 px high, fully rounded, label-large
// text in sentence case, an optional 18 px icon that a progress indicator
// replaces while busy. FilledButton, OutlinedButton and TextButton set the
// variant.
T.Button {
    id: root

    property string variant: "filled" // "filled", "outlined" or "text"
    property string iconName
    property bool busy: false
    property bool destructive: false

    readonly property bool showsIcon: busy || iconName !== ""
    readonly property color accent: destructive ? Theme.error : Theme.primary
    readonly property color contentColor: {
        if (!enabled)
            return Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
        if (variant === "filled")
            return destructive ? Theme.onError : Theme.onPrimary
        return accent
    }

    enabled: !busy
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    implicitHeight: 40
    implicitWidth: Math.max(variant === "text" ? 48 : 64,
                            leftPadding + rightPadding + contentItem.implicitWidth)
    leftPadding: variant === "text" ? 12 : (showsIcon ? 16 : 24)
    rightPadding: variant === "text" ? (showsIcon ? 16 : 12) : 24
    topPadding: 0
    bottomPadding: 0
    spacing: 8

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
            anchors.centerIn: parent
            spacing: root.spacing

            Item {
                width: 18
                height: 18
                visible: root.showsIcon
                anchors.verticalCenter: parent.verticalCenter

                Icon {
                    anchors.centerIn: parent
                    name: root.iconName
                    size: 18
                    color: root.contentColor
                    visible: !root.busy
                }
                // Most buttons are never busy; a form's first frame waits
                // for no indicator.
                KeptLoader {
                    anchors.centerIn: parent
                    needed: root.busy
                    sourceComponent: CircularProgress {
                        objectName: "busyIndicator"
                        size: 18
                        strokeWidth: 2
                        color: root.contentColor
                    }
                }
            }

            Text {
                text: root.text
                textFormat: Text.PlainText
                font: root.font
                color: root.contentColor
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }

    background: Item {
        implicitHeight: 40

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: {
                if (root.variant !== "filled")
                    return "transparent"
                if (!root.enabled)
                    return Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
                return root.destructive ? Theme.error : Theme.primary
            }
            border.width: root.variant === "outlined" ? 1 : 0
            border.color: root.enabled
                          ? (root.visualFocus ? root.accent : Theme.outline)
                          : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
        }

        StateLayer {
            anchors.fill: parent
            radius: height / 2
            color: root.contentColor
            visible: root.enabled
            hovered: root.hovered
            pressed: root.pressed
            focused: root.visualFocus
        }

        FocusRing {
            controlRadius: parent.height / 2
            visible: root.visualFocus
        }
    }
}
