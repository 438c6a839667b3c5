import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// The files of an upload batch that the server did not take, each with the
// reason ("gross.bin: Ungültige Antwort vom Server (413)."). "Erneut
// versuchen" answers "retry"; every other way out answers nothing.
MaterialDialog {
    id: root
    objectName: "uploadFailuresDialog"

    property QmlUiPort port
    property int requestId: -1
    property var failures: []

    function ask(id, lines) {
        requestId = id
        failures = lines
        open()
    }

    function answer(value) {
        const id = requestId
        requestId = -1
        if (id >= 0 && port)
            port.answer(id, value)
    }

    title: "Nicht hochgeladen"
    cancelText: "Schließen"
    confirmText: "Erneut versuchen"
    confirmIcon: "refresh"
    preferredWidth: 520

    onOpened: lines.forceActiveFocus()
    onConfirmed: answer("retry")
    onCancelled: answer(null)

    ListView {
        id: lines
        objectName: "failureList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 320)
        clip: true
        model: root.failures
        spacing: 8
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: root.title

        delegate: TypeText {
            required property string modelData
            required property int index
            width: ListView.view.width
            text: modelData
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.ListItem
            Accessible.name: text
        }

        T.ScrollBar.vertical: ScrollBar {}
    }
}
