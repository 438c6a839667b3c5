import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// An entry of a bottom sheet: a leading icon, a title and a subtitle, as a
// list row looks. The whole row is one button for screen readers, named by
// its title and subtitle; a click, Enter, Return and Space activate it.
//
//   property string title
//   property string subtitle
//   property string leadingIcon    a Material Icons name, e.g. "upload_file"
//   signal clicked()
T.AbstractButton {
    id: root

    property string title
    property string subtitle
    property string leadingIcon

    text: title
    implicitWidth: Math.max(200, leftPadding + rightPadding + contentItem.implicitWidth)
    implicitHeight: Math.max(subtitle !== "" ? 72 : 56, contentItem.implicitHeight + topPadding + bottomPadding)
    leftPadding: 24
    rightPadding: 24
    topPadding: 8
    bottomPadding: 8
    spacing: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Layout.fillWidth: true

    font: Theme.font("bodyLarge", Theme.applicationFont)

    Accessible.role: Accessible.Button
    Accessible.name: subtitle !== "" ? title + ", " + subtitle : title
    Accessible.description: ""

    Keys.onReturnPressed: (event) => activateFromKey(event)
    Keys.onEnterPressed: (event) => activateFromKey(event)

    function activateFromKey(event) {
        event.accepted = true
        if (enabled)
            clicked()
    }

    contentItem: ListRowContent {
        spacing: root.spacing
        title: root.title
        subtitle: root.subtitle
        leadingIcon: root.leadingIcon
    }

    background: ListRowBackground {
        control: root
    }
}
