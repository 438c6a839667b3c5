import QtQuick
import QtQuick.Layouts
import Aktenhort

// Server address, login and password, the password sign-in and the way to
// the QR sign-in. While a sign-in runs the buttons and Enter are blocked;
// the fields stay editable.
ColumnLayout {
    id: root
    objectName: "credentialsStep"

    required property LoginScreenState screenState

    spacing: 16

    OutlinedTextField {
        id: serverField
        objectName: "serverField"
        Layout.fillWidth: true
        label: "Server"
        leadingIcon: "dns"
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        text: root.screenState.serverText
        onTextChanged: root.screenState.serverText = text
        Accessible.description: root.screenState.addressWarning
    }

    // Supporting text of the server field: an unencrypted address is used,
    // but not without a word.
    TypeText {
        objectName: "addressWarning"
        role: "bodySmall"
        visible: text !== ""
        text: root.screenState.addressWarning
        color: Theme.error
        wrapMode: Text.Wrap
        leftPadding: 16
        rightPadding: 16
        Layout.fillWidth: true
        Layout.topMargin: -12
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    OutlinedTextField {
        id: loginField
        objectName: "loginField"
        Layout.fillWidth: true
        label: "E-Mail oder Benutzername"
        leadingIcon: "person"
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        text: root.screenState.loginText
        onTextChanged: root.screenState.loginText = text
    }

    OutlinedTextField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        label: "Passwort"
        leadingIcon: "lock"
        masked: true
        text: root.screenState.passwordText
        onTextChanged: root.screenState.passwordText = text
        onAccepted: {
            if (!root.screenState.busy)
                root.screenState.login()
        }
    }

    FilledButton {
        objectName: "loginButton"
        Layout.fillWidth: true
        Layout.topMargin: 8
        implicitHeight: 48
        text: "Anmelden"
        iconName: "login"
        busy: root.screenState.busy
        onClicked: root.screenState.login()
    }

    TextDivider {
        objectName: "orDivider"
        Layout.fillWidth: true
        text: "oder"
    }

    OutlinedButton {
        objectName: "qrButton"
        Layout.fillWidth: true
        implicitHeight: 48
        text: "QR-Code-Inhalt einfügen"
        iconName: "qr_code"
        enabled: !root.screenState.busy
        onClicked: root.screenState.pasteQr()
    }

    TypeText {
        objectName: "qrHint"
        role: "bodySmall"
        // Narrower than the card: two lines of similar length rather than
        // one long line and a word left over.
        Layout.fillWidth: true
        Layout.maximumWidth: 300
        Layout.alignment: Qt.AlignHCenter
        text: "QR-Code findest du auf " + root.screenState.website + " unter Einstellungen → App."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: Theme.onSurfaceVariant
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
