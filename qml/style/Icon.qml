import QtQuick
import Aktenhort

// A Material Icons glyph picked by its name ("login", "lock", …).
// Screen readers never hear the glyph's name; the control around it names
// itself.
Item {
    id: root

    property string name
    property real size: 24
    property alias color: glyph.color

    implicitWidth: size
    implicitHeight: size

    Text {
        id: glyph
        anchors.centerIn: parent
        text: Theme.iconText(root.name)
        color: Theme.onSurfaceVariant
        font.family: Theme.iconFontFamily
        font.pixelSize: root.size
        textFormat: Text.PlainText
        Accessible.ignored: true
    }
}
