import QtQuick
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
    default property alias trailing: content.trailing

    text: title
    implicitWidth: Math.max(200, leftPadding + rightPadding + contentItem.implicitWidth)
    implicitHeight: Math.max(subtitle !== "" ? 72 : 56, contentItem.implicitHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: content.hasTrailing ? 8 : 24
    topPadding: 8
    bottomPadding: 8
    spacing: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    font: Theme.font("bodyLarge", Theme.applicationFont)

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

    contentItem: ListRowContent {
        id: content
        spacing: root.spacing
        title: root.title
        subtitle: root.subtitle
        leadingIcon: root.leadingIcon
    }

    background: ListRowBackground {
        control: root
    }
}
