import QtQuick
import QtQuick.Layouts
import Aktenhort

// The main screen's top app bar: the back arrow below the root, the title
// with the entry count (or the offline state) under it, and the actions.
Rectangle {
    id: root
    objectName: "topBar"

    required property DocumentsScreenState screenState

    signal backRequested()
    signal newFolderRequested()
    signal infoRequested()
    // "Sortieren": the menu opens below the button.
    signal sortRequested(Item button)

    implicitHeight: 64
    color: Theme.surface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: root.screenState.atRoot ? 16 : 4
        anchors.rightMargin: 4
        spacing: 4

        IconButton {
            objectName: "backButton"
            visible: !root.screenState.atRoot
            iconName: "arrow_back"
            // A standard control of the toolkit: its tooltip stays English.
            toolTip: "Back"
            onClicked: root.backRequested()
        }

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.leftMargin: root.screenState.atRoot ? 0 : 4

            TypeText {
                objectName: "title"
                role: "titleLarge"
                text: root.screenState.title
                color: Theme.onSurface
                font.weight: Font.Bold
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TypeText {
                objectName: "subtitle"
                role: "bodyMedium"
                text: root.screenState.subtitle
                color: root.screenState.subtitleIsWarning ? Theme.error : Theme.outline
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        IconButton {
            objectName: "newFolderButton"
            iconName: "create_new_folder"
            toolTip: "Neuer Ordner"
            enabled: !root.screenState.offline
            onClicked: root.newFolderRequested()
        }
        IconButton {
            id: sortButton
            objectName: "sortButton"
            iconName: "sort"
            toolTip: "Sortieren"
            onClicked: root.sortRequested(sortButton)
        }
        IconButton {
            objectName: "refreshButton"
            iconName: "refresh"
            toolTip: "Aktualisieren"
            onClicked: root.screenState.refresh()
        }
        IconButton {
            objectName: "infoButton"
            iconName: "info"
            toolTip: "Info"
            onClicked: root.infoRequested()
        }
        IconButton {
            objectName: "logoutButton"
            iconName: "logout"
            toolTip: "Abmelden"
            onClicked: root.screenState.logout()
        }
    }
}
