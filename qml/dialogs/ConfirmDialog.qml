import QtQuick
import QtQuick.Layouts
import Aktenhort

// A yes-or-no question: the confirming button answers yes, every other way
// out answers no.
MaterialDialog {
    id: root
    objectName: "confirmDialog"

    property QmlUiPort port
    property int requestId: -1
    property string text

    function ask(id, title, text, confirmLabel, destructive) {
        requestId = id
        root.title = title
        root.text = text
        root.confirmText = confirmLabel
        root.destructive = destructive
        open()
    }

    function answer(value) {
        const id = requestId
        requestId = -1
        if (id >= 0 && port)
            port.answer(id, value)
    }

    preferredWidth: 400
    onConfirmed: answer(true)
    onCancelled: answer(false)

    TypeText {
        role: "bodyMedium"
        text: root.text
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
