import QtQuick
import QtQuick.Dialogs
import Aktenhort

// The file dialog of "Speichern unter …", as FileChooser decides it: the
// desktop's own save dialog where there is one, elsewhere the product's.
// Either asks before a file is replaced. It answers with the chosen file's
// URL, or nothing when cancelled.
Item {
    id: root
    objectName: "saveTargetChooser"

    // As the dialog host's dialogs: ask(…) opens it, answered() follows.
    signal answered(var value)

    visible: nativeDialog.visible || localDialog.visible

    function ask(suggestedName) {
        if (FileDialogs.useNative()) {
            nativeDialog.currentFolder = FileDialogs.fileUrl(FileDialogs.lastFolder, "")
            nativeDialog.selectedFile = FileDialogs.fileUrl(FileDialogs.lastFolder, suggestedName)
            nativeDialog.open()
        } else {
            localDialog.suggestedName = suggestedName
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
        title: "Speichern unter"
        fileMode: FileDialog.SaveFile
        onAccepted: root.answered(selectedFile)
        onRejected: root.answered(null)
    }

    LocalFileDialog {
        id: localDialog
        saving: true
        onFilesChosen: (urls) => root.answered(urls.length > 0 ? urls[0] : null)
        onCancelled: root.answered(null)
    }
}
