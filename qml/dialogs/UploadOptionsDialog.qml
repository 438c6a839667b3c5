import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// The upload's options: who may see the files, the members for "selected",
// a description and an extra password. "Hochladen" stays open while
// "selected" has no members; every other way out answers nothing.
QuestionDialog {
    id: root
    objectName: "uploadOptionsDialog"

    property UploadOptionsState options

    function ask(state) {
        options = state
        title = state.title
        descriptionField.text = ""
        passwordField.text = ""
        open()
    }

    singleLineTitle: true
    preferredWidth: 440
    confirmText: "Hochladen"
    mayConfirm: () => options !== null && options.mayConfirm()
    onConfirmed: {
        options.description = descriptionField.text
        options.password = passwordField.text
        answered(true)
    }
    // The password lives no longer in the dialog than it has to.
    onAnswered: {
        descriptionField.text = ""
        passwordField.text = ""
        options = null
    }

    Flickable {
        id: scroller
        objectName: "uploadOptionsScroller"
        Layout.fillWidth: true
        // The window minus the dialog's own frame (title, actions, margins).
        Layout.preferredHeight: Math.min(fields.implicitHeight,
                                         Math.max(120, (root.parent ? root.parent.height : 600) - 220))
        contentHeight: fields.implicitHeight
        clip: contentHeight > height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: fields
            width: scroller.width
            spacing: 0

            TypeText {
                role: "titleMedium"
                text: "Sichtbarkeit"
                color: Theme.onSurface
                font.weight: Font.DemiBold
                Layout.fillWidth: true
                Layout.bottomMargin: 4
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Repeater {
                model: [
                    { label: "Alle Mitglieder", value: "all" },
                    { label: "Nur Admins", value: "admin" },
                    { label: "Nur ausgewählte Mitglieder", value: "selected" }
                ]
                delegate: RadioEntry {
                    required property var modelData
                    objectName: "visibility_" + modelData.value
                    text: modelData.label
                    checked: root.options !== null && root.options.visibility === modelData.value
                    Layout.fillWidth: true
                    onClicked: {
                        if (root.options)
                            root.options.visibility = modelData.value
                    }
                }
            }

            OutlinedButton {
                objectName: "membersButton"
                visible: root.options !== null && root.options.membersShown
                iconName: "people"
                text: root.options ? root.options.membersText : ""
                Layout.leftMargin: 44
                Layout.topMargin: 4
                Layout.bottomMargin: 8
                onClicked: root.options.pickMembers()
            }

            OutlinedTextField {
                id: descriptionField
                objectName: "descriptionField"
                label: "Beschreibung (optional)"
                Layout.fillWidth: true
                Layout.topMargin: 12
            }

            OutlinedTextField {
                id: passwordField
                objectName: "uploadPasswordField"
                label: "Passwort (optional)"
                masked: true
                Layout.fillWidth: true
                Layout.topMargin: 16
            }

            TypeText {
                role: "bodySmall"
                text: "Verschlüsselt zusätzlich, leer lassen = kein extra Passwort"
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.topMargin: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
