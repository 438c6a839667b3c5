import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Aktenhort

// Material 3 outlined text field: 56 px high, 4 px corners, a label that
// rests inside the field and floats into a gap in the outline once the
// field has focus or text, an optional leading icon. With `masked` the input
// is shown as "•". Right-click (or the menu key) opens Cut/Copy/Paste/
// Select All.
T.TextField {
    id: root

    property string label
    property string leadingIcon
    property bool masked: false
    // The text input itself (this item), for callers that address it apart
    // from the decoration.
    readonly property alias input: root

    readonly property bool floated: label === "" || activeFocus || length > 0
                                    || preeditText.length > 0
    readonly property color accent: Theme.primary
    readonly property color disabledColor:
        Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, 200)
    implicitHeight: 56

    leftPadding: leadingIcon !== "" ? 52 : 16
    rightPadding: 16
    topPadding: 16
    bottomPadding: 16
    verticalAlignment: TextInput.AlignVCenter

    echoMode: masked ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"
    selectByMouse: true
    hoverEnabled: true

    font: Theme.font("bodyLarge", Theme.applicationFont)
    color: enabled ? Theme.onSurface : disabledColor
    selectionColor: Theme.primary
    selectedTextColor: Theme.onPrimary
    placeholderTextColor: Theme.onSurfaceVariant

    Accessible.name: label
    Accessible.passwordEdit: masked

    cursorDelegate: Rectangle {
        id: cursor
        width: 2
        color: root.accent
        visible: root.activeFocus && !root.readOnly && blink.shown && root.selectionStart === root.selectionEnd

        Timer {
            id: blink
            property bool shown: true
            interval: 530
            repeat: true
            running: root.activeFocus
            onRunningChanged: shown = true
            onTriggered: shown = !shown
        }
        Connections {
            target: root
            function onCursorPositionChanged() {
                blink.shown = true
                blink.restart()
            }
        }
    }

    TextMetrics {
        id: floatedMetrics
        font: Theme.font("bodySmall", Theme.applicationFont)
        text: root.label
    }

    background: Item {
        implicitWidth: 200
        implicitHeight: 56

        Shape {
            id: outline
            objectName: "outline"

            readonly property real stroke: root.activeFocus ? 2 : 1
            readonly property real inset: stroke / 2
            readonly property real radius: 4
            readonly property real gapStart: 12
            property real gapWidth: root.floated && root.label !== ""
                                    ? floatedMetrics.advanceWidth + 8 : 0
            Behavior on gapWidth { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

            anchors.fill: parent

            ShapePath {
                strokeWidth: outline.stroke
                strokeColor: !root.enabled
                             ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
                             : root.activeFocus ? root.accent
                             : root.hovered ? Theme.onSurface : Theme.outline
                fillColor: "transparent"
                joinStyle: ShapePath.RoundJoin

                startX: outline.gapStart + outline.gapWidth
                startY: outline.inset
                PathLine { x: outline.width - outline.inset - outline.radius; y: outline.inset }
                PathArc {
                    x: outline.width - outline.inset; y: outline.inset + outline.radius
                    radiusX: outline.radius; radiusY: outline.radius
                }
                PathLine { x: outline.width - outline.inset; y: outline.height - outline.inset - outline.radius }
                PathArc {
                    x: outline.width - outline.inset - outline.radius; y: outline.height - outline.inset
                    radiusX: outline.radius; radiusY: outline.radius
                }
                PathLine { x: outline.inset + outline.radius; y: outline.height - outline.inset }
                PathArc {
                    x: outline.inset; y: outline.height - outline.inset - outline.radius
                    radiusX: outline.radius; radiusY: outline.radius
                }
                PathLine { x: outline.inset; y: outline.inset + outline.radius }
                PathArc {
                    x: outline.inset + outline.radius; y: outline.inset
                    radiusX: outline.radius; radiusY: outline.radius
                }
                PathLine { x: outline.gapStart; y: outline.inset }
            }
        }

        Icon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: root.leadingIcon !== ""
            name: root.leadingIcon
            size: 24
            color: root.enabled ? Theme.onSurfaceVariant : root.disabledColor
        }

        TypeText {
            id: floatingLabel
            objectName: "floatingLabel"

            role: root.floated ? "bodySmall" : "bodyLarge"
            text: root.label
            visible: root.label !== ""
            x: root.floated ? outline.gapStart + 4 : root.leftPadding
            y: root.floated ? -height / 2 : (parent.height - height) / 2
            color: !root.enabled ? root.disabledColor
                   : root.activeFocus ? root.accent : Theme.onSurfaceVariant
            Accessible.ignored: true

            // Its size follows the role at once: a Behavior on the grouped
            // font.pixelSize kept it at the size it was made with, too large
            // for the gap once floated.
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }

        Text {
            x: root.leftPadding
            width: parent.width - root.leftPadding - root.rightPadding
            anchors.verticalCenter: parent.verticalCenter
            text: root.placeholderText
            textFormat: Text.PlainText
            visible: root.length === 0 && root.preeditText.length === 0
                     && (root.activeFocus || root.label === "")
            font: root.font
            color: root.placeholderTextColor
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => root.openContextMenu(eventPoint.position.x, eventPoint.position.y)
    }

    Keys.onMenuPressed: openContextMenu(cursorRectangle.x, cursorRectangle.y + cursorRectangle.height)
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            event.accepted = true
            openContextMenu(cursorRectangle.x, cursorRectangle.y + cursorRectangle.height)
        }
    }

    function openContextMenu(x, y) {
        forceActiveFocus()
        // Keep the selection visible while the menu holds the focus.
        persistentSelection = true
        if (!contextMenu)
            contextMenu = contextMenuComponent.createObject(root)
        contextMenu.popup(root, x, y)
    }

    // Made when first opened: its Paste entry asks the clipboard, and a
    // form's first frame should wait for neither that nor the menus.
    property TextFieldMenu contextMenu: null
    Component {
        id: contextMenuComponent
        TextFieldMenu {
            field: root
            onClosed: {
                root.persistentSelection = false
                root.forceActiveFocus()
            }
        }
    }
}
