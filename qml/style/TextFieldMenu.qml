import QtQuick
import QtQuick.Templates as T
import Aktenhort

// The edit menu of a text field, with the toolkit's usual English commands.
// A masked field offers neither Cut nor Copy.
T.Menu {
    id: root

    required property Item field
    readonly property bool masked: field.echoMode !== TextInput.Normal
    readonly property bool hasSelection: field.selectionStart !== field.selectionEnd

    padding: 0
    topPadding: 8
    bottomPadding: 8
    margins: 8
    implicitWidth: 200
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    delegate: MenuEntry {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: root.contentModel
        interactive: false
        clip: true
        currentIndex: root.currentIndex
    }

    background: Rectangle {
        implicitWidth: 200
        radius: 4
        color: Theme.surfaceContainer

        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: parent.radius
            color: Theme.shadow
            opacity: 0.18
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 90 }
    }

    component MenuEntry: T.MenuItem {
        id: entry

        property string shortcutText

        implicitWidth: 200
        implicitHeight: 48
        leftPadding: 12
        rightPadding: 12
        hoverEnabled: true

        font: Theme.font("labelLarge", Theme.applicationFont)

        contentItem: Item {
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                textFormat: Text.PlainText
                font: entry.font
                color: entry.enabled
                       ? Theme.onSurface
                       : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                Accessible.ignored: true
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: entry.shortcutText
                textFormat: Text.PlainText
                font: entry.font
                color: entry.enabled
                       ? Theme.onSurfaceVariant
                       : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                Accessible.ignored: true
            }
        }

        background: StateLayer {
            implicitHeight: 48
            color: Theme.onSurface
            hovered: entry.hovered || entry.highlighted
            pressed: entry.pressed
        }
    }

    MenuEntry {
        text: "Cut"
        shortcutText: "Ctrl+X"
        enabled: !root.masked && !root.field.readOnly && root.hasSelection
        onTriggered: root.field.cut()
    }
    MenuEntry {
        text: "Copy"
        shortcutText: "Ctrl+C"
        enabled: !root.masked && root.hasSelection
        onTriggered: root.field.copy()
    }
    MenuEntry {
        text: "Paste"
        shortcutText: "Ctrl+V"
        enabled: !root.field.readOnly && root.field.canPaste
        onTriggered: root.field.paste()
    }
    MenuEntry {
        text: "Select All"
        shortcutText: "Ctrl+A"
        enabled: root.field.length > 0
        onTriggered: root.field.selectAll()
    }
}
