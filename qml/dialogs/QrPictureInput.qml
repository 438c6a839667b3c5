import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import Aktenhort

// The QR dialog's way in for a picture of the code: a zone to drop a
// picture file on, "Bild einfügen" for the clipboard's picture and "Bild
// auswählen …" for a file. The code's text leaves through found(); a
// picture without one shows why, below the zone.
ColumnLayout {
    id: root
    objectName: "qrPictureInput"

    signal found(string text)

    // Ctrl+V: the clipboard's picture, if it holds one (true); otherwise
    // the key is left to the text field.
    function pasteFromClipboard() { return reader.readClipboard() }
    function reset() { reader.reset() }

    function choosePicture() {
        if (FileDialogs.useNative()) {
            nativeDialog.open()
        } else {
            localDialog.nameFilters = reader.nameFilters
            localDialog.start()
        }
    }

    spacing: 8

    QrCodeReader {
        id: reader
        objectName: "qrCodeReader"
        onFound: (text) => root.found(text)
    }

    Rectangle {
        objectName: "qrDropZone"
        Layout.fillWidth: true
        implicitHeight: zone.implicitHeight + 24
        radius: 12
        color: drop.containsDrag ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
                                 : "transparent"
        border.width: drop.containsDrag ? 2 : 1
        border.color: drop.containsDrag ? Theme.primary : Theme.outlineVariant

        ColumnLayout {
            id: zone
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8

            TypeText {
                objectName: "qrPictureHint"
                Layout.fillWidth: true
                text: "Oder ein Bild des QR-Codes hierher ziehen, einfügen oder auswählen."
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                OutlinedButton {
                    objectName: "qrPasteButton"
                    text: "Bild einfügen"
                    iconName: "content_paste"
                    enabled: !reader.busy
                    onClicked: reader.pasteClipboard()
                }
                OutlinedButton {
                    objectName: "qrChooseButton"
                    text: "Bild auswählen …"
                    iconName: "image"
                    enabled: !reader.busy
                    onClicked: root.choosePicture()
                }
            }
        }

        DropArea {
            id: drop
            objectName: "qrDropArea"
            anchors.fill: parent
            keys: ["text/uri-list"]
            onDropped: (event) => {
                if (!event.hasUrls || event.urls.length === 0)
                    return
                event.acceptProposedAction()
                reader.readUrl(event.urls[0])
            }
        }
    }

    RowLayout {
        visible: reader.busy
        spacing: 8
        CircularProgress {
            size: 20
            Accessible.name: "Bild wird gelesen"
        }
        TypeText {
            text: "Bild wird gelesen …"
            color: Theme.onSurfaceVariant
            Accessible.ignored: true
        }
    }

    TypeText {
        objectName: "qrPictureProblem"
        Layout.fillWidth: true
        visible: reader.problem !== ""
        text: reader.problem
        wrapMode: Text.Wrap
        color: Theme.error
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    FileDialog {
        id: nativeDialog
        title: "Bild auswählen"
        fileMode: FileDialog.OpenFile
        nameFilters: reader.nameFilters
        onAccepted: reader.readUrl(selectedFile)
    }

    LocalFileDialog {
        id: localDialog
        onFilesChosen: (urls) => {
            if (urls.length > 0)
                reader.readUrl(urls[0])
        }
    }
}
