import QtQuick

// The smallest Qt Quick window worth comparing with: one label.
Window {
    width: 960
    height: 720
    visible: true
    title: "Aktenhort"

    Text {
        objectName: "loginScreen"
        anchors.centerIn: parent
        text: "Aktenhort"
        font.pixelSize: 24
    }
}
