import QtQuick
import QtQuick.Layouts
import Aktenhort

// Asks for the text content of a sign-in QR code. "Anmelden" answers with
// the field's text, trimmed; any other way out answers nothing.
QuestionDialog {
    id: root
    objectName: "qrDialog"

    function ask() {
        field.text = ""
        open()
    }

    title: "QR-Inhalt einfügen"
    confirmText: "Anmelden"

    onOpened: field.forceActiveFocus()
    onConfirmed: answered(field.text.trim())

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
