import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Aktenhort

// The one window and the only place that navigates. Its navigation starts
// with the start-up gate, which is replaced by the screen its read leads to;
// a sign-in replaces the top screen by the documents screen, a sign-out
// replaces everything by a fresh sign-in screen, and the picture viewer lies
// over the documents screen until it is closed. Closing the window while
// files are still being uploaded asks first.
Window {
    id: window

    width: 960
    height: 720
    minimumWidth: 360
    minimumHeight: 480
    // Shown by present(), once its first screen can be drawn whole.
    visible: false
    title: "Aktenhort"
    color: Theme.surface

    // Set by the application before the window loads; a host without it
    // gets a state of its own.
    property StartupGateState startupState: null
    // Set by the application as well; a host without it gets its own.
    property SessionHolder sessions: null
    // The address sign-in screens start with when none is asked for; empty
    // keeps the build's default.
    property string startAddress: ""

    // The documents screen and the picture viewer are made from their files
    // on first use: the sign-in screen's first frame waits for none of their
    // types.
    function screenComponent(file) {
        const component = Qt.createComponent(file)
        if (component.status !== Component.Ready)
            console.error(component.errorString())
        return component
    }

    // The window appears with its first screen drawn whole: the sign-in
    // screen at once, the documents screen once its first listing is in, or
    // after a moment for a slow server (then with its progress indicator).
    // So the first frame, the costly one that sets up the graphics, is also
    // the one that shows the cards, and nothing holds up the load meanwhile.
    // A slow read of the stored sign-in shows the start page after a moment.
    // Shown late, the window also comes up in its restored place and size.
    function present() {
        presentAnyway.stop()
        visible = true
    }
    Timer {
        id: presentAnyway
        interval: 250
        running: true
        onTriggered: window.present()
    }

    // A screen that replaces the start page before the window has shown
    // anything comes without a fade: there is nothing to fade from.
    property bool framesShown: false
    Connections {
        target: window.framesShown ? null : window
        function onFrameSwapped() { window.framesShown = true }
    }
    // The documents screen held back at start, until it is shown.
    property Item heldScreen: null
    Connections {
        target: window.heldScreen ? window.heldScreen.screenState : null
        function onLoadingChanged() {
            if (!target.loading)
                window.reveal()
        }
    }
    Timer {
        id: revealAnyway
        interval: 250
        onTriggered: window.reveal()
    }
    // A screen that has gone down the stack meanwhile is the navigation's
    // to show again. A hidden screen lost the keyboard; shown, it takes it.
    function reveal() {
        const screen = heldScreen
        heldScreen = null
        revealAnyway.stop()
        present()
        if (!screen || navigation.currentItem !== screen)
            return
        screen.visible = true
        screen.forceActiveFocus()
    }

    function showDocuments(session) {
        sessions.current = session
        const atStart = !framesShown
        const screen = navigation.replace(screenComponent("screens/DocumentsScreen.qml"),
                                          { session: session },
                                          atStart ? T.StackView.Immediate
                                                  : T.StackView.ReplaceTransition)
        if (atStart) {
            screen.visible = false
            heldScreen = screen
            // Its own moment decides when the window shows it.
            presentAnyway.stop()
            revealAnyway.start()
        }
        screen.signedOut.connect(() => window.showLogin())
        screen.signInRequested.connect((serverAddress) => window.showLogin(serverAddress))
        screen.pictureRequested.connect(
            (filePath, title, closed) => window.showPicture(filePath, title, closed))
    }

    // A fresh sign-in screen replaces everything; serverAddress (optional)
    // fills its server field. The session shown until now stays with the
    // holder while its uploads or its sign-out still run.
    function showLogin(serverAddress) {
        sessions.current = null
        const screen = navigation.replace(null, loginScreen, {},
                                          framesShown ? T.StackView.ReplaceTransition
                                                      : T.StackView.Immediate)
        const address = serverAddress ? serverAddress : window.startAddress
        if (address)
            screen.screenState.serverText = address
        present()
    }

    // The picture viewer over the current screen; closed() pops it and
    // tells the flow that waits for it.
    function showPicture(filePath, title, closed) {
        const viewer = navigation.push(screenComponent("screens/ImageViewerScreen.qml"),
                                       { filePath: filePath, title: title })
        viewer.closed.connect(() => {
            navigation.pop()
            if (closed)
                closed()
        })
    }

    onClosing: (close) => {
        if (!sessions.mayClose()) {
            close.accepted = false
            sessions.requestClose()
        }
    }
    Connections {
        target: window.sessions
        function onCloseAllowed() { window.close() }
    }

    Component.onCompleted: {
        if (!sessions)
            sessions = ownSessions.createObject(window)
        sessions.uiPort = port
    }

    // The window's own questions (the one before closing).
    QmlUiPort { id: port }
    DialogHost { port: port }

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
            onSignedIn: (session) => window.showDocuments(session)
            onSignedOut: window.showLogin()
        }
    }
    Component {
        id: ownStartupState
        StartupGateState {}
    }
    Component {
        id: ownSessions
        SessionHolder {}
    }
    Component {
        id: loginScreen
        LoginScreen {
            leftUploads: window.sessions ? window.sessions.leftUploads : null
            onSignedIn: (session) => window.showDocuments(session)
        }
    }
}
