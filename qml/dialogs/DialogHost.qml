import QtQuick
import Aktenhort

// Answers a UI port's questions with the product's dialogs, each made on
// first use. A dialog holds one question at a time: a question for a dialog
// that is open waits until the ones before it are answered, then opens.
// Notices go to the snackbar. The picture viewer belongs to the navigation:
// pictureRequested hands it on with the function to call once it has closed.
//
// A dialog of the host has ask(…) (the request's details; it opens the
// dialog) and signal answered(var value) (after it has closed; null means
// cancelled).
Item {
    id: root

    required property QmlUiPort port

    signal pictureRequested(string filePath, string title, var closed)

    // name -> the dialog, once made
    property var made: ({})
    // name -> the id of the question the dialog holds
    property var held: ({})
    // name -> the questions waiting for it, oldest first: [{ id, args }]
    property var waiting: ({})

    // By address, each made on first use: the window's first frame then
    // waits for none of their types (nor for Qt's file dialog module, which
    // three of them import).
    readonly property var components: ({
        confirm: "ConfirmDialog.qml",
        text: "TextDialog.qml",
        password: "PasswordDialog.qml",
        qr: "QrDialog.qml",
        files: "FileChooser.qml",
        saveTarget: "SaveTargetChooser.qml",
        uploadChooser: "UploadChooser.qml",
        uploadOptions: "UploadOptionsDialog.qml",
        memberPicker: "MemberPickerDialog.qml",
        versionHistory: "VersionHistoryDialog.qml"
    })

    // The dialog of that name, made on first use.
    function dialog(name) {
        if (!made[name]) {
            const component = Qt.createComponent(components[name])
            const created = component.createObject(root)
            created.answered.connect((value) => root.answered(name, value))
            made[name] = created
        }
        return made[name]
    }

    function ask(name, requestId, args) {
        if (held[name] !== undefined) {
            if (!waiting[name])
                waiting[name] = []
            waiting[name].push({ id: requestId, args: args })
            return
        }
        held[name] = requestId
        dialog(name).ask(...args)
    }

    function answered(name, value) {
        const requestId = held[name]
        delete held[name]
        // The next question is taken before the answer goes out, so that one
        // the answer sets off waits behind it.
        const next = waiting[name] ? waiting[name].shift() : undefined
        if (next !== undefined)
            held[name] = next.id
        if (requestId !== undefined)
            port.answer(requestId, value)
        // Opened once the dialog has finished closing.
        if (next !== undefined)
            Qt.callLater(() => made[name].ask(...next.args))
    }

    property Snackbar snackbar: null
    function noticeBar() {
        if (!snackbar)
            snackbar = snackbarComponent.createObject(root)
        return snackbar
    }
    function showNotice(text) { noticeBar().show(text) }

    Connections {
        target: root.port
        function onNoticeRequested(text) { root.showNotice(text) }
        function onPictureRequested(requestId, filePath, title) {
            root.pictureRequested(filePath, title, () => root.port.answer(requestId, true))
        }
        function onConfirmRequested(requestId, title, text, confirmLabel, destructive, cancelByDefault) {
            root.ask("confirm", requestId, [title, text, confirmLabel, destructive, cancelByDefault])
        }
        function onTextRequested(requestId, title, label, confirmLabel) {
            root.ask("text", requestId, [title, label, confirmLabel])
        }
        function onPasswordRequested(requestId) { root.ask("password", requestId, []) }
        function onQrDialogRequested(requestId) { root.ask("qr", requestId, []) }
        function onFilesRequested(requestId, multiple, nameFilters) {
            root.ask("files", requestId, [multiple, nameFilters])
        }
        function onSaveTargetRequested(requestId, suggestedName) {
            root.ask("saveTarget", requestId, [suggestedName])
        }
        function onUploadChooserRequested(requestId) { root.ask("uploadChooser", requestId, []) }
        function onUploadOptionsRequested(requestId, state) {
            root.ask("uploadOptions", requestId, [state])
        }
        function onMemberPickerRequested(requestId, state) {
            root.ask("memberPicker", requestId, [state])
        }
        function onVersionHistoryRequested(requestId, state) {
            root.ask("versionHistory", requestId, [state])
        }
    }

    Component { id: snackbarComponent; Snackbar { objectName: "snackbar" } }
}
