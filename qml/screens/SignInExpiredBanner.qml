import QtQuick
import QtQuick.Layouts
import Aktenhort

// Shown while the server refuses the stored sign-in: the cached listing is
// on screen (if there is one), and "Neu anmelden" leads back to the sign-in
// screen.
Rectangle {
    id: root
    objectName: "signInExpiredBanner"

    // Cached cards are on screen; only then is a known state shown.
    property bool showsCachedEntries: true

    signal signInAgain()

    implicitHeight: visible ? Math.max(48, row.implicitHeight + 8) : 0
    color: Theme.errorContainer

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12

        Icon {
            name: "lock_clock"
            size: 20
            color: Theme.onErrorContainer
        }
        TypeText {
            objectName: "signInExpiredText"
            role: "bodyMedium"
            text: root.showsCachedEntries
                  ? "Der Server nimmt die Anmeldung nicht mehr an. Angezeigt wird der zuletzt bekannte Stand."
                  : "Der Server nimmt die Anmeldung nicht mehr an."
            color: Theme.onErrorContainer
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TextButton {
            objectName: "signInAgainButton"
            text: "Neu anmelden"
            onClicked: root.signInAgain()
        }
    }
}
