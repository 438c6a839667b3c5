import QtQuick
import Aktenhort

// The dialogs and the notice bar of the main screen, each made on first use
// so that the screen comes up fast.
Item {
    id: root

    required property QmlUiPort port

    property var made: ({})

    function make(name, component) {
        if (!made[name])
            made[name] = component.createObject(root, { port: port })
        return made[name]
    }

    function snackbar() { return make("snackbar", snackbarComponent) }
    function password() { return make("password", passwordComponent) }
    function about() { return make("about", aboutComponent) }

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
        MaterialDialog {
            objectName: "aboutDialog"
            property QmlUiPort port
            title: "Aktenhort"
            confirmText: "Close"
            cancelText: ""
        }
    }
}
