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
        picture.reset()
        open()
    }

    title: "QR-Inhalt einfügen"
    confirmText: "Anmelden"
    preferredWidth: 460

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
        // A picture on the clipboard is read instead of pasted as text.
        Keys.onPressed: (event) => {
            if (event.matches(StandardKey.Paste) && picture.pasteFromClipboard())
                event.accepted = true
        }
    }

    // The code's text from a picture goes the way of a pasted text.
    QrPictureInput {
        id: picture
        Layout.fillWidth: true
        onFound: (text) => {
            field.text = text
            root.confirm()
        }
    }
}
