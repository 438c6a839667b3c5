import QtQuick
import QtQuick.Layouts
import Aktenhort

// Asks for one line of text. The confirming button and Enter in the field
// answer with the text as typed; every other way out answers nothing. The
// field starts empty and has the focus at once.
QuestionDialog {
    id: root
    objectName: "textDialog"

    function ask(title, label, confirmLabel) {
        root.title = title
        field.label = label
        root.confirmText = confirmLabel
        field.text = ""
        open()
    }

    preferredWidth: 400
    onOpened: field.forceActiveFocus()
    onConfirmed: answered(field.text)
    onAnswered: field.text = ""

    OutlinedTextField {
        id: field
        objectName: "textDialogField"
        Layout.fillWidth: true
        onAccepted: root.confirm()
    }
}
