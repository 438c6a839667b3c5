import QtQuick
import QtQuick.Layouts
import Aktenhort

// Asks for one line of text. The confirming button and Enter in the field
// answer with the text as typed; every other way out answers nothing. The
// field starts empty and has the focus at once.
MaterialDialog {
    id: root
    objectName: "textDialog"

    property QmlUiPort port
    property int requestId: -1

    function ask(id, title, label, confirmLabel) {
        requestId = id
        root.title = title
        field.label = label
        root.confirmText = confirmLabel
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

    preferredWidth: 400
    onOpened: field.forceActiveFocus()
    onConfirmed: answer(field.text)
    onCancelled: answer(null)

    OutlinedTextField {
        id: field
        objectName: "textDialogField"
        Layout.fillWidth: true
        onAccepted: root.confirm()
    }
}
