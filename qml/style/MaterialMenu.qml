import QtQuick
import QtQuick.Templates as T
import Aktenhort

// A Material 3 menu: 200 px wide entries of 48 px on surfaceContainer, with
// a soft shadow. Its entries are MenuEntry items; screen readers meet it as a
// menu and each entry by its text.
T.Menu {
    id: root

    padding: 0
    topPadding: 8
    bottomPadding: 8
    margins: 8
    // Wider for longer entries.
    property real entryWidth: 200

    implicitWidth: entryWidth
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    delegate: MenuEntry {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: root.contentModel
        interactive: false
        clip: true
        currentIndex: root.currentIndex
    }

    background: Rectangle {
        implicitWidth: root.entryWidth
        radius: 4
        color: Theme.surfaceContainer

        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: parent.radius
            color: Theme.shadow
            opacity: 0.18
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 90 }
    }

}
