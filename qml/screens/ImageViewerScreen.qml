import QtQuick
import Aktenhort

// Stand-in until the picture viewer lands: shows the picture, closes on Escape.
Rectangle {
    id: root
    property string filePath
    property string title
    signal closed()
    color: "black"
    focus: true
    Keys.onEscapePressed: root.closed()
    Image {
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        source: root.filePath ? "file://" + root.filePath : ""
        asynchronous: true
    }
}
