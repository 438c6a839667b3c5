import QtQuick
import QtQuick.Layouts
import Aktenhort

// Asks for a document's password. "OK" and Enter answer with the text as
// typed (an empty one too); any other way out answers nothing.
MaterialDialog {
    id: root
    objectName: "passwordDialog"

    property QmlUiPort port
    property int requestId: -1

    function ask(id) {
        requestId = id
        field.text = ""
        open()
    }

    function answer(value) {
        const id = requestId
        requestId = -1
        field.text = ""
        if (id >= 0 && port)
            port.answerText(id, value)
    }

    title: "Passwort"
    confirmText: "OK"
    preferredWidth: 360

    onOpened: field.forceActiveFocus()
    onConfirmed: answer(field.text)
    onCancelled: answer(null)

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
