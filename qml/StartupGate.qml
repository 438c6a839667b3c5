import QtQuick
import Aktenhort

// Shows a progress indicator until the stored sign-in is read, then embeds
// the sign-in screen or the documents screen for that sign-in.
Item {
    id: root
    objectName: "startupGate"

    signal signedIn(string baseUrl, string token)
    signal signedOut()

    StartupGateState {
        id: gate
        objectName: "startupGateState"
    }

    CircularProgress {
        objectName: "startupProgress"
        anchors.centerIn: parent
        size: 48
        visible: !gate.loaded
    }

    Loader {
        id: content
        objectName: "startupContent"
        anchors.fill: parent
        focus: true
        active: gate.loaded
        sourceComponent: gate.signedIn ? documents : login
    }

    Component {
        id: login
        LoginScreen {
            onSignedIn: (baseUrl, token) => root.signedIn(baseUrl, token)
        }
    }
    Component {
        id: documents
        DocumentsScreen {
            baseUrl: gate.baseUrl
            token: gate.token
            onSignedOut: root.signedOut()
        }
    }
}
