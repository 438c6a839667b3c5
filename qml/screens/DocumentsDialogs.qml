import QtQuick
import Aktenhort

// The dialogs and the notice bar of the main screen, each made on first use
// so that the screen comes up fast.
Item {
    id: root

    required property QmlUiPort port
    property string aboutText
    signal clearLocalDataRequested()

    property var made: ({})

    function make(name, component) {
        if (!made[name])
            made[name] = component.createObject(root, { port: port })
        return made[name]
    }

    function snackbar() { return make("snackbar", snackbarComponent) }
    function password() { return make("password", passwordComponent) }
    function about() { return make("about", aboutComponent) }
    function confirmation() { return make("confirm", confirmComponent) }
    function text() { return make("text", textComponent) }
    // By address: Qt's file dialog module, which it imports, loads only
    // when a file is first chosen, not with the window.
    function files() {
        if (!made["files"])
            made["files"] = Qt.createComponent("../dialogs/FileChooser.qml")
                                .createObject(root, { port: port })
        return made["files"]
    }
    function uploadChooser() { return make("uploadChooser", uploadChooserComponent) }
    function uploadOptions() { return make("uploadOptions", uploadOptionsComponent) }
    function memberPicker() { return make("memberPicker", memberPickerComponent) }
    function versionHistory() { return make("versionHistory", versionHistoryComponent) }

    Connections {
        target: root.port
        function onPasswordRequested(requestId) { root.password().ask(requestId) }
        function onConfirmRequested(requestId, title, text, confirmLabel, destructive) {
            root.confirmation().ask(requestId, title, text, confirmLabel, destructive)
        }
        function onTextRequested(requestId, title, label, confirmLabel) {
            root.text().ask(requestId, title, label, confirmLabel)
        }
        function onFilesRequested(requestId, multiple, nameFilters) {
            root.files().ask(requestId, multiple, nameFilters)
        }
        function onUploadChooserRequested(requestId) { root.uploadChooser().ask(requestId) }
        function onUploadOptionsRequested(requestId, state) {
            root.uploadOptions().ask(requestId, state)
        }
        function onMemberPickerRequested(requestId, state) {
            root.memberPicker().ask(requestId, state)
        }
        function onVersionHistoryRequested(requestId, state) {
            root.versionHistory().ask(requestId, state)
        }
    }

    readonly property Component snackbarComponent: Component {
        Snackbar {
            objectName: "snackbar"
            property QmlUiPort port
        }
    }
    readonly property Component passwordComponent: Component {
        PasswordDialog {}
    }
    readonly property Component aboutComponent: Component {
        AboutDialog {
            objectName: "aboutDialog"
            property QmlUiPort port
            iconSource: "qrc:/qt/qml/Aktenhort/icons/aktenhort-256.png"
            body: root.aboutText
            extraActionText: "Lokale Daten löschen"
            onExtraActionClicked: {
                close()
                root.clearLocalDataRequested()
            }
        }
    }
    readonly property Component confirmComponent: Component {
        ConfirmDialog {}
    }
    readonly property Component textComponent: Component {
        TextDialog {}
    }
    readonly property Component uploadChooserComponent: Component {
        UploadChooser {}
    }
    readonly property Component uploadOptionsComponent: Component {
        UploadOptionsDialog {}
    }
    readonly property Component memberPickerComponent: Component {
        MemberPickerDialog {}
    }
    readonly property Component versionHistoryComponent: Component {
        VersionHistoryDialog {}
    }
}
