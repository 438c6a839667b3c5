import QtQuick
import QtQuick.Templates as T
import Aktenhort

// Material 3 standard icon button: 40 px, a 24 px glyph, and a tooltip on
// hover. Screen readers hear the tooltip text, never the glyph's name.
T.Button {
    id: root

    property string iconName
    property string toolTip
    property color iconColor: Theme.onSurfaceVariant

    readonly property color contentColor: enabled
        ? iconColor
        : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)

    implicitWidth: 40
    implicitHeight: 40
    padding: 8
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: toolTip
    Accessible.description: ""
    // A screen reader's press: Qt Quick 6.4 leaves it to the control.
    Accessible.onPressAction: if (enabled) clicked()

    Keys.onReturnPressed: (event) => activateFromKey(event)
    Keys.onEnterPressed: (event) => activateFromKey(event)

    function activateFromKey(event) {
        event.accepted = true
        if (enabled)
            clicked()
    }

    contentItem: Icon {
        name: root.iconName
        size: 24
        color: root.contentColor
    }

    background: Item {
        implicitWidth: 40
        implicitHeight: 40

        StateLayer {
            anchors.fill: parent
            radius: width / 2
            color: root.iconColor
            visible: root.enabled
            hovered: root.hovered
            pressed: root.pressed
            focused: root.visualFocus
        }

        FocusRing {
            controlRadius: parent.width / 2
            visible: root.visualFocus
        }
    }

    // The tooltip (a popup) is made on the first hover or keyboard focus:
    // a list shows many icon buttons that are never pointed at.
    onHoveredChanged: {
        if (hovered)
            toolTipLoader.active = true
        else if (!visualFocus)
            toolTipDismissed = false
    }
    onVisualFocusChanged: {
        if (visualFocus)
            toolTipLoader.active = true
        else if (!hovered)
            toolTipDismissed = false
    }
    // Pressed once, the tooltip stays away until the pointer and the focus
    // have left: it would lie over what the button opened (a menu, a dialog).
    property bool toolTipDismissed: false
    onPressedChanged: if (pressed) toolTipDismissed = true
    onClicked: toolTipDismissed = true

    Loader {
        id: toolTipLoader
        active: false
        sourceComponent: PlainToolTip {
            parent: root
            text: root.toolTip
            visible: root.toolTip !== "" && !root.toolTipDismissed
                     && (root.hovered || root.visualFocus)
        }
    }
}
