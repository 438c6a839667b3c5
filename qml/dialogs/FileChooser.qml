import QtQuick
import QtQuick.Dialogs
import Aktenhort

// The file dialog of the upload flows: one file or several, optionally
// limited by name filters. Where the desktop has a file dialog of its own
// that one opens, elsewhere the product's (Qt's stand-in would be English
// and unnamed for screen readers); it is decided at each opening. It
// answers with the chosen files' URLs, or nothing when cancelled.
Item {
    id: root
    objectName: "fileChooser"

    property QmlUiPort port
    property int requestId: -1
    property int fileMode: FileDialog.OpenFile
    property var nameFilters: []

    visible: nativeDialog.visible || localDialog.visible

    function ask(id, multiple, filters) {
        requestId = id
        fileMode = multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
        nameFilters = filters.length > 0 ? filters : []
        if (FileDialogs.useNative()) {
            nativeDialog.fileMode = fileMode
            nativeDialog.nameFilters = nameFilters
            nativeDialog.title = multiple ? "Dateien auswählen" : "Datei auswählen"
            nativeDialog.open()
        } else {
            localDialog.multiple = multiple
            localDialog.nameFilters = nameFilters
            localDialog.start()
        }
    }

    function reject() {
        if (nativeDialog.visible)
            nativeDialog.reject()
        else
            localDialog.close()
    }

    function answer(value) {
        const id = requestId
        requestId = -1
        if (id >= 0 && port)
            port.answer(id, value)
    }

    FileDialog {
        id: nativeDialog
        onAccepted: {
            const urls = []
            for (let i = 0; i < selectedFiles.length; ++i)
                urls.push(selectedFiles[i])
            root.answer(urls)
        }
        onRejected: root.answer(null)
    }

    LocalFileDialog {
        id: localDialog
        onFilesChosen: (urls) => root.answer(urls)
        onCancelled: root.answer(null)
    }
}
