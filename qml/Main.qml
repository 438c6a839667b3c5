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

    function showDocuments(baseUrl, token) {
        navigation.replace(documentsScreen, { baseUrl: baseUrl, token: token })
    }

    function showLogin() {
        navigation.replace(null, loginScreen)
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
            onSignedIn: (baseUrl, token) => window.showDocuments(baseUrl, token)
            onSignedOut: window.showLogin()
        }
    }
    Component {
        id: ownStartupState
        StartupGateState {}
    }
    Component {
        id: loginScreen
        LoginScreen {
            onSignedIn: (baseUrl, token) => window.showDocuments(baseUrl, token)
        }
    }
    Component {
        id: documentsScreen
        DocumentsScreen {
            onSignedOut: window.showLogin()
        }
    }
}
