import QtQuick
import QtQuick.Layouts
import Aktenhort

// A large muted icon above a centred text, for a listing area without cards.
ColumnLayout {
    id: root

    property string iconName
    property string text

    spacing: 16

    Icon {
        name: root.iconName
        size: 64
        color: Theme.outline
        Layout.alignment: Qt.AlignHCenter
    }
    TypeText {
        role: "bodyLarge"
        text: root.text
        color: Theme.onSurfaceVariant
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.maximumWidth: 480
        Layout.alignment: Qt.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
