import QtQuick
import Aktenhort

// "Hochladen": files or an archive, as a bottom sheet. Any way out other
// than an entry answers nothing.
BottomSheet {
    id: root
    objectName: "uploadChooser"

    // As the dialog host's dialogs: ask() opens it, answered() follows.
    signal answered(var value)

    function ask() {
        open()
    }

    title: "Hochladen"
    onOpened: filesEntry.forceActiveFocus()
    onChosen: (value) => answered(value)
    onDismissed: answered(null)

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
