import QtQuick
import QtQuick.Templates as T
import Aktenhort

// One entry of a MaterialMenu: its text (plain), an optional shortcut on the
// right, dimmed while disabled.
T.MenuItem {
    id: entry

    property string shortcutText

    implicitWidth: menu ? menu.entryWidth : 200
    implicitHeight: 48
    // A hidden entry leaves no gap.
    height: visible ? implicitHeight : 0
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
