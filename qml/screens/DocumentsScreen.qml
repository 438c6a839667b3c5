import QtQuick
import QtQuick.Layouts
import Aktenhort

// The signed-in main screen: a top app bar with the sign-out action.
Item {
    id: root
    objectName: "documentsScreen"

    property alias baseUrl: documents.baseUrl
    property alias token: documents.token
    readonly property alias screenState: documents

    signal signedOut()

    DocumentsScreenState {
        id: documents
        objectName: "documentsState"
        uiPort: port
        onSignedOut: root.signedOut()
    }

    QmlUiPort {
        id: port
        onNoticeRequested: (text) => snackbar.show(text)
    }

    Rectangle {
        id: topBar
        objectName: "topBar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 64
        color: Theme.surface

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 4

            Text {
                objectName: "title"
                text: "Dokumente"
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.Bold
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconButton {
                objectName: "logoutButton"
                iconName: "logout"
                toolTip: "Abmelden"
                onClicked: documents.logout()
            }
        }
    }

    Snackbar {
        id: snackbar
        objectName: "snackbar"
    }
}
