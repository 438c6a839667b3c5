import QtQuick
import Aktenhort

// Shows a progress indicator until the stored sign-in is read, then embeds
// the sign-in screen or the documents screen for that sign-in. The state is
// handed in: the application makes it before the window loads, so that the
// read runs while QML loads.
Item {
    id: root
    objectName: "startupGate"

    required property StartupGateState gate
    // The sign-in screen's server address when not the build's default.
    property string startAddress: ""

    signal signedIn(SignedInSession session)
    signal signedOut()
    signal signInRequested(string serverAddress)
    signal pictureRequested(string filePath, string title, var closed)

    Loader {
        anchors.centerIn: parent
        active: !root.gate.loaded
        sourceComponent: CircularProgress {
            objectName: "startupProgress"
            size: 48
        }
    }

    Loader {
        id: content
        objectName: "startupContent"
        anchors.fill: parent
        focus: true
        active: root.gate.loaded
        sourceComponent: root.gate.signedIn ? documents : login
    }

    Component {
        id: login
        LoginScreen {
            Component.onCompleted: if (root.startAddress) screenState.serverText = root.startAddress
            onSignedIn: (session) => root.signedIn(session)
        }
    }
    Component {
        id: documents
        DocumentsScreen {
            session: root.gate.session
            onSignedOut: root.signedOut()
            onSignInRequested: (serverAddress) => root.signInRequested(serverAddress)
            onPictureRequested: (filePath, title, closed) => root.pictureRequested(filePath, title, closed)
        }
    }
}
