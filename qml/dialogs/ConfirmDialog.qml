import QtQuick
import QtQuick.Layouts
import Aktenhort

// A yes-or-no question: the confirming button answers yes, every other way
// out answers no. With cancelByDefault "Abbrechen" has the focus, so that
// Enter answers no.
QuestionDialog {
    id: root
    objectName: "confirmDialog"

    property string text
    property bool cancelByDefault: false

    function ask(title, text, confirmLabel, destructive, cancelByDefault) {
        root.title = title
        root.text = text
        root.confirmText = confirmLabel
        root.destructive = destructive
        root.cancelByDefault = cancelByDefault
        open()
    }

    preferredWidth: 400
    // With the ring that keyboard focus shows, so that the default can be seen.
    onOpened: if (cancelByDefault) cancelButton.forceActiveFocus(Qt.TabFocusReason)
    onConfirmed: answered(true)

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
