import QtQuick
import QtQuick.Layouts
import Aktenhort

// Asks for the text content of a sign-in QR code. "Anmelden" answers with
// the field's text, trimmed; any other way out answers nothing.
MaterialDialog {
    id: root
    objectName: "qrDialog"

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
        if (id >= 0 && port)
            port.answerText(id, value)
    }

    title: "QR-Inhalt einfügen"
    confirmText: "Anmelden"

    onOpened: field.forceActiveFocus()
    onConfirmed: answer(field.text.trim())
    onCancelled: answer(null)

    OutlinedTextField {
        id: field
        objectName: "qrField"
        Layout.fillWidth: true
        Layout.preferredWidth: 360
        placeholderText: "APP_LOGIN:..."
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        Accessible.name: root.title
    }
}
