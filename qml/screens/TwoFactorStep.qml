import QtQuick
import QtQuick.Layouts
import Aktenhort

// The second factor: a code from an e-mail or from an authenticator app.
// Only e-mail codes can be sent again.
ColumnLayout {
    id: root
    objectName: "twoFactorStep"

    required property LoginScreenState screenState
    readonly property bool byEmail: screenState.twoFaMethod === "email"

    spacing: 16

    Component.onCompleted: codeField.forceActiveFocus()

    TypeText {
        objectName: "instruction"
        role: "bodyMedium"
        Layout.fillWidth: true
        text: root.byEmail ? "Gib den Code ein, der dir per E-Mail geschickt wurde."
                           : "Gib den 6-stelligen Code aus deiner Authenticator-App ein."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.onSurface
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    OutlinedTextField {
        id: codeField
        objectName: "codeField"
        Layout.fillWidth: true
        label: "Code"
        leadingIcon: "pin"
        inputMethodHints: Qt.ImhPreferNumbers
        text: root.screenState.codeText
        onTextChanged: root.screenState.codeText = text
        onAccepted: {
            if (!root.screenState.busy)
                root.screenState.verifyCode()
        }
    }

    FilledButton {
        objectName: "verifyButton"
        Layout.fillWidth: true
        Layout.topMargin: 8
        implicitHeight: 48
        text: "Bestätigen"
        iconName: "check"
        busy: root.screenState.busy
        onClicked: root.screenState.verifyCode()
    }

    TextButton {
        objectName: "resendButton"
        Layout.alignment: Qt.AlignHCenter
        visible: root.byEmail
        text: "Neuen Code anfordern"
        enabled: !root.screenState.busy
        onClicked: root.screenState.resendCode()
    }

    TextButton {
        objectName: "backButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: root.byEmail ? -12 : 0
        text: "Zurück"
        enabled: !root.screenState.busy
        onClicked: root.screenState.back()
    }
}
