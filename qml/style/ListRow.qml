import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// Material 3 list item: a leading icon, a title with an optional second
// line, and trailing content (children of the row, e.g. icon buttons).
// 56 px high with one line, 72 px with two.
T.ItemDelegate {
    id: root

    property string title
    property string subtitle
    property string leadingIcon
    default property alias trailing: trailingRow.data

    text: title
    implicitWidth: Math.max(200, leftPadding + rightPadding + contentItem.implicitWidth)
    implicitHeight: Math.max(subtitle !== "" ? 72 : 56, contentItem.implicitHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: trailingRow.children.length > 0 ? 8 : 24
    topPadding: 8
    bottomPadding: 8
    spacing: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    font.family: Theme.fontFamily
    font.pixelSize: 16
    font.letterSpacing: 0.5

    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: subtitle

    Keys.onReturnPressed: (event) => activateFromKey(event)
    Keys.onEnterPressed: (event) => activateFromKey(event)

    function activateFromKey(event) {
        event.accepted = true
        if (enabled)
            clicked()
    }

    contentItem: RowLayout {
        spacing: root.spacing

        Icon {
            visible: root.leadingIcon !== ""
            name: root.leadingIcon
            size: 24
            color: Theme.onSurfaceVariant
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            Text {
                text: root.title
                font: root.font
                color: Theme.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
                Accessible.ignored: true
            }
            Text {
                visible: root.subtitle !== ""
                text: root.subtitle
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.letterSpacing: 0.25
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
                Accessible.ignored: true
            }
        }

        Row {
            id: trailingRow
            spacing: 0
            visible: children.length > 0
            Layout.alignment: Qt.AlignVCenter
        }
    }

    background: Item {
        StateLayer {
            anchors.fill: parent
            color: Theme.onSurface
            visible: root.enabled
            hovered: root.hovered
            pressed: root.pressed
            focused: root.visualFocus
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.width: 3
            border.color: Theme.secondary
            visible: root.visualFocus
        }
    }
}
