import QtQuick
import QtQuick.Layouts
import Aktenhort

// Asks for a document's password. "OK" and Enter answer with the text as
// typed (an empty one too); any other way out answers nothing.
QuestionDialog {
    id: root
    objectName: "passwordDialog"

    function ask() {
        field.text = ""
        open()
    }

    title: "Passwort"
    confirmText: "OK"
    preferredWidth: 360

    onOpened: field.forceActiveFocus()
    onConfirmed: answered(field.text)
    onAnswered: field.text = ""

    TypeText {
        role: "bodyMedium"
        text: "Dieses Dokument ist passwortgeschützt."
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    OutlinedTextField {
        id: field
        objectName: "documentPasswordField"
        Layout.fillWidth: true
        label: "Passwort"
        masked: true
        onAccepted: root.confirm()
    }
}
