import QtQuick
import Aktenhort

// "Hochladen": files or an archive, as a bottom sheet. Any way out other
// than an entry answers nothing.
BottomSheet {
    id: root
    objectName: "uploadChooser"

    property QmlUiPort port
    property int requestId: -1

    function ask(id) {
        requestId = id
        open()
    }

    function answer(value) {
        const id = requestId
        requestId = -1
        if (id >= 0 && port)
            port.answer(id, value)
    }

    title: "Hochladen"
    onOpened: filesEntry.forceActiveFocus()
    onChosen: (value) => answer(value)
    onDismissed: answer(null)

    SheetEntry {
        id: filesEntry
        objectName: "uploadFilesEntry"
        leadingIcon: "upload_file"
        title: "Dateien hochladen"
        subtitle: "Eine oder mehrere Dateien auswählen"
        onClicked: root.choose("files")
    }
    SheetEntry {
        objectName: "importArchiveEntry"
        leadingIcon: "folder_zip"
        title: "Archiv importieren"
        subtitle: "ZIP, TAR.GZ, TGZ oder RAR entpacken"
        onClicked: root.choose("archive")
    }
}
