import QtQuick
import QtQuick.Templates as T
import Aktenhort

// One entry of a MaterialMenu: its text (plain), an optional shortcut on the
// right, dimmed while disabled. A choice among several (`choice`) shows a
// tick while `chosen`; screen readers hear it as checkable and checked.
T.MenuItem {
    id: entry

    property string shortcutText
    property bool choice: false
    property bool chosen: false

    implicitWidth: menu ? menu.entryWidth : 200
    implicitHeight: 48
    // A hidden entry leaves no gap.
    height: visible ? implicitHeight : 0
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true

    font: Theme.font("labelLarge", Theme.applicationFont)

    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    // A screen reader's press: Qt Quick 6.4 leaves it to the control.
    Accessible.onPressAction: if (enabled) clicked()
    // The toolkit's check state tells screen readers; a click must not
    // toggle it, though: it follows `chosen`, which the menu's owner sets.
    checkable: choice
    checked: choice && chosen
    onToggled: checked = Qt.binding(() => entry.choice && entry.chosen)

    contentItem: Item {
        Icon {
            objectName: "checkMark"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.choice && entry.chosen
            name: "check"
            size: 20
            color: entry.enabled
                   ? Theme.onSurface
                   : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
        }
        Text {
            anchors.left: parent.left
            anchors.leftMargin: entry.choice ? 32 : 0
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
