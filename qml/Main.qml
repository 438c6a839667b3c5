import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Aktenhort

// The one window. Its navigation starts with the start-up gate; a sign-in
// replaces the top screen by the documents screen, a sign-out replaces
// everything by a fresh sign-in screen.
Window {
    id: window

    width: 960
    height: 720
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "Aktenhort"
    color: Theme.surface

    // Set by the application before the window loads; a host without it
    // gets a state of its own.
    property StartupGateState startupState: null
    // The address sign-in screens start with when none is asked for; empty
    // keeps the build's default.
    property string startAddress: ""

    function showDocuments(session) {
        navigation.replace(documentsScreen, { session: session })
    }

    // A fresh sign-in screen replaces everything; serverAddress (optional)
    // fills its server field.
    function showLogin(serverAddress) {
        const screen = navigation.replace(null, loginScreen)
        const address = serverAddress ? serverAddress : window.startAddress
        if (address)
            screen.screenState.serverText = address
    }

    // The picture viewer over the current screen; closed() pops it and
    // tells the flow that waits for it.
    function showPicture(filePath, title, closed) {
        navigation.push(imageViewer, { filePath: filePath, title: title, whenClosed: closed })
    }

    T.StackView {
        id: navigation
        objectName: "navigation"
        anchors.fill: parent
        focus: true
        initialItem: startupGate

        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutCubic }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
        }
    }

    // Components, so that the navigation owns and destroys what it replaces.
    Component {
        id: startupGate
        StartupGate {
            gate: window.startupState ? window.startupState : ownStartupState.createObject(window)
            startAddress: window.startAddress
            onSignedIn: (session) => window.showDocuments(session)
            onSignedOut: window.showLogin()
            onSignInRequested: (serverAddress) => window.showLogin(serverAddress)
            onPictureRequested: (filePath, title, closed) => window.showPicture(filePath, title, closed)
        }
    }
    Component {
        id: ownStartupState
        StartupGateState {}
    }
    Component {
        id: loginScreen
        LoginScreen {
            onSignedIn: (session) => window.showDocuments(session)
        }
    }
    Component {
        id: documentsScreen
        DocumentsScreen {
            onSignedOut: window.showLogin()
            onSignInRequested: (serverAddress) => window.showLogin(serverAddress)
            onPictureRequested: (filePath, title, closed) => window.showPicture(filePath, title, closed)
        }
    }
    Component {
        id: imageViewer
        ImageViewerScreen {
            property var whenClosed: null
            onClosed: {
                navigation.pop()
                if (whenClosed)
                    whenClosed()
            }
        }
    }
}
