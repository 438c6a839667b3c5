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

    property int fileMode: FileDialog.OpenFile
    property var nameFilters: []

    // As the dialog host's dialogs: ask(…) opens it, answered() follows.
    signal answered(var value)

    visible: nativeDialog.visible || localDialog.visible

    function ask(multiple, filters) {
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

    FileDialog {
        id: nativeDialog
        onAccepted: {
            const urls = []
            for (let i = 0; i < selectedFiles.length; ++i)
                urls.push(selectedFiles[i])
            root.answered(urls)
        }
        onRejected: root.answered(null)
    }

    LocalFileDialog {
        id: localDialog
        onFilesChosen: (urls) => root.answered(urls)
        onCancelled: root.answered(null)
    }
}
