import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// "Mitglieder auswählen": the account's members as check boxes, loaded for
// each opening. "Übernehmen" answers yes (the state holds the ticks); every
// other way out answers no.
QuestionDialog {
    id: root
    objectName: "memberPickerDialog"

    property MemberPickerState picker

    function ask(state) {
        picker = state
        open()
    }

    title: "Mitglieder auswählen"
    confirmText: "Übernehmen"
    preferredWidth: 400
    onConfirmed: answered(true)
    onAnswered: picker = null

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: 360

        CircularProgress {
            objectName: "memberPickerLoading"
            anchors.centerIn: parent
            visible: root.picker !== null && root.picker.loading
            Accessible.name: "Mitglieder werden geladen"
        }

        TypeText {
            objectName: "memberPickerMessage"
            role: "bodyMedium"
            anchors.centerIn: parent
            width: parent.width
            visible: text !== ""
            text: {
                const p = root.picker
                if (!p || p.loading)
                    return ""
                if (p.hasError)
                    return "Fehler: " + p.error
                if (members.count === 0)
                    return "Keine Mitglieder mit eigenem Login gefunden."
                return ""
            }
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ListView {
            id: members
            objectName: "memberList"
            anchors.fill: parent
            visible: root.picker !== null && !root.picker.loading && !root.picker.hasError
                     && count > 0
            model: root.picker
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: true
            T.ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "Mitglieder"

            delegate: CheckEntry {
                required property int index
                required property string displayName
                required property bool chosen
                width: ListView.view.width
                text: displayName
                checked: chosen
                // The state decides; the box only shows it.
                onToggled: {
                    root.picker.toggle(index)
                    checked = Qt.binding(() => chosen)
                }
            }
        }
    }
}
