import QtQuick
import Aktenhort

// The first page: a progress indicator until the stored sign-in is read.
// Then it tells what it found, and the window shows the sign-in screen or
// the documents screen for that sign-in in its place. The state is handed
// in: the application makes it before the window loads, so that the read
// runs while QML loads.
Item {
    id: root
    objectName: "startupGate"

    required property StartupGateState gate

    signal signedIn(SignedInSession session)
    signal signedOut()

    function report() {
        if (gate.signedIn)
            signedIn(gate.session)
        else
            signedOut()
    }

    // Made only once the window shows this page, which it does only when the
    // read takes long: a start that reads at once builds no indicator.
    Loader {
        anchors.centerIn: parent
        active: !root.gate.loaded && root.Window.visibility !== Window.Hidden
        sourceComponent: CircularProgress {
            objectName: "startupProgress"
            size: 48
        }
    }

    Connections {
        target: root.gate
        function onLoadedChanged() { root.report() }
    }
    // Read already: told once the navigation has taken this page in.
    Component.onCompleted: if (gate.loaded) Qt.callLater(report)
}
