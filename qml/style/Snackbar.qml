import QtQuick
import QtQuick.Templates as T
import Aktenhort

// A one-line notice at the bottom centre of the window for 4 seconds; a
// new notice replaces the one on screen.
T.Popup {
    id: root

    property string text
    property int duration: 4000

    function show(message) {
        text = message
        hideTimer.restart()
        open()
    }

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - 16 : 0
    width: parent ? Math.min(Math.max(implicitWidth, 288), 600, parent.width - 32) : implicitWidth
    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: 48
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    modal: false
    focus: false
    closePolicy: T.Popup.NoAutoClose
    z: 100

    Timer {
        id: hideTimer
        interval: root.duration
        onTriggered: root.close()
    }

    contentItem: TypeText {
        id: label
        role: "bodyMedium"
        text: root.text
        color: Theme.inverseOnSurface
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    background: Rectangle {
        radius: 4
        color: Theme.inverseSurface

        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -3
            radius: parent.radius
            color: Theme.shadow
            opacity: 0.2
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 75 }
    }
}
