import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// The sign-in screen: one card, centred, at most 440 px wide, scrolling when
// the window is too small. The step inside follows the state: credentials,
// or the second factor once the server asked for one.
Item {
    id: root
    objectName: "loginScreen"

    readonly property alias screenState: login
    // The uploads of a session signed out before, while they still run.
    property UploadQueue leftUploads: null

    signal signedIn(SignedInSession session)

    // Room around the card; less of it in a narrow window.
    readonly property int margin: width < 480 ? 12 : 24

    // A new error may lie below the fold of a short window: scroll it in,
    // once the layout has placed the box.
    function revealError() {
        if (!login.hasError)
            return
        const top = errorBox.mapToItem(scroller.contentItem, 0, 0).y
        const wanted = Math.min(top + errorBox.height + root.margin - scroller.height,
                                scroller.contentHeight - scroller.height)
        if (wanted > scroller.contentY) {
            reveal.to = wanted
            reveal.restart()
        }
    }

    Connections {
        target: login
        function onErrorChanged() { revealTimer.restart() }
    }

    Timer {
        id: revealTimer
        interval: 50
        onTriggered: root.revealError()
    }

    LoginScreenState {
        id: login
        objectName: "loginState"
        uiPort: port
        onSignedIn: (session) => root.signedIn(session)
    }

    QmlUiPort { id: port }

    DialogHost {
        port: port
    }

    UploadProgress {
        id: uploads
        width: parent.width
        queue: root.leftUploads
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.topMargin: uploads.visible ? uploads.height : 0
        contentWidth: width
        contentHeight: Math.max(height, card.implicitHeight + 2 * root.margin)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        T.ScrollBar.vertical: T.ScrollBar {
            id: scrollBar
            objectName: "scrollBar"
            // Shown whenever there is something to scroll: a desktop has no
            // other hint that the card goes on below.
            policy: scroller.contentHeight > scroller.height ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
            padding: 2
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: Theme.outline
                opacity: scrollBar.policy === T.ScrollBar.AlwaysOn || scrollBar.active ? 0.6 : 0
                Behavior on opacity { NumberAnimation { duration: 150 } }
            }
        }

        NumberAnimation {
            id: reveal
            target: scroller
            property: "contentY"
            duration: 250
            easing.type: Easing.OutCubic
        }

        Card {
            id: card
            objectName: "loginCard"
            width: Math.min(440, scroller.width - 2 * root.margin)
            x: Math.round((scroller.width - width) / 2)
            y: Math.round(Math.max(root.margin, (scroller.contentHeight - height) / 2))
            padding: width < 400 ? 20 : 28

            ColumnLayout {
                width: parent.width
                spacing: 0

                Rectangle {
                    objectName: "badge"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 64
                    implicitHeight: 64
                    radius: 32
                    color: Theme.primaryContainer

                    Icon {
                        anchors.centerIn: parent
                        name: "folder_shared"
                        size: 32
                        color: Theme.onPrimaryContainer
                    }
                }

                TypeText {
                    objectName: "title"
                    role: "headlineSmall"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: "Aktenhort"
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.onSurface
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                TypeText {
                    objectName: "subtitle"
                    role: "bodyMedium"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: login.twoFactorStep ? "Zwei-Faktor-Bestätigung" : "Quendix-Anmeldung"
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.onSurfaceVariant
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                LoginCredentialsStep {
                    id: credentials
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    visible: !login.twoFactorStep
                    screenState: login
                }

                Loader {
                    id: twoFactor
                    objectName: "twoFactorLoader"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    active: login.twoFactorStep
                    visible: active
                    sourceComponent: TwoFactorStep {
                        screenState: login
                    }
                }

                ErrorBox {
                    id: errorBox
                    objectName: "errorBox"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    visible: login.hasError
                    text: login.error
                }
            }
        }
    }
}
