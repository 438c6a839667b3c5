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
        picture.reset()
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
    preferredWidth: 460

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
