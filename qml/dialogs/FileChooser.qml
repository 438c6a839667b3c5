import QtQuick
import QtQuick.Dialogs
import Aktenhort

// The desktop's file dialog for the upload flows: one file or several,
// optionally limited by name filters. It answers with the chosen files'
// URLs, or nothing when cancelled.
FileDialog {
    id: root
    objectName: "fileChooser"

    property QmlUiPort port
    property int requestId: -1

    function ask(id, multiple, filters) {
        requestId = id
        fileMode = multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
        nameFilters = filters.length > 0 ? filters : []
        title = multiple ? "Dateien auswählen" : "Datei auswählen"
        open()
    }

    function answer(value) {
        const id = requestId
        requestId = -1
        if (id >= 0 && port)
            port.answer(id, value)
    }

    onAccepted: {
        const urls = []
        for (let i = 0; i < selectedFiles.length; ++i)
            urls.push(selectedFiles[i])
        answer(urls)
    }
    onRejected: answer(null)
}
