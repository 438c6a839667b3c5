import QtQuick
import QtQuick.Layouts
import Aktenhort

// A horizontal rule interrupted by a centred word ("oder").
RowLayout {
    id: root

    property string text: "oder"

    spacing: 16

    Accessible.role: Accessible.Separator
    Accessible.name: text

    Rectangle {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        implicitHeight: 1
        color: Theme.outlineVariant
    }
    TypeText {
        role: "bodyMedium"
        text: root.text
        color: Theme.onSurfaceVariant
        Layout.alignment: Qt.AlignVCenter
        Accessible.ignored: true
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        implicitHeight: 1
        color: Theme.outlineVariant
    }
}
