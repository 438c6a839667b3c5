import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Aktenhort

// Every style control once, for the style test and for looking at them.
Window {
    id: window

    width: 1180
    height: 760
    visible: true
    color: Theme.surface
    title: "Gallery"

    property int loginClicks: 0

    RowLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 32

        Card {
            objectName: "loginCard"
            Layout.preferredWidth: 440
            Layout.alignment: Qt.AlignTop
            padding: 24

            ColumnLayout {
                id: form
                objectName: "form"
                width: parent.width
                spacing: 16

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 72
                    implicitHeight: 72
                    radius: 36
                    color: Theme.primaryContainer
                    Icon {
                        anchors.centerIn: parent
                        name: "folder_shared"
                        size: 36
                        color: Theme.onPrimaryContainer
                    }
                }
                TypeText {
                    Layout.alignment: Qt.AlignHCenter
                    role: "headlineSmall"
                    text: "Aktenhort"
                    font.weight: Font.Bold
                }
                TypeText {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Quendix-Anmeldung"
                    color: Theme.onSurfaceVariant
                }
                OutlinedTextField {
                    id: serverField
                    objectName: "serverField"
                    Layout.fillWidth: true
                    label: "Server"
                    leadingIcon: "dns"
                    text: "https://quendix.example"
                }
                OutlinedTextField {
                    objectName: "loginField"
                    Layout.fillWidth: true
                    label: "E-Mail oder Benutzername"
                    leadingIcon: "person"
                    inputMethodHints: Qt.ImhEmailCharactersOnly
                }
                OutlinedTextField {
                    id: passwordField
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    label: "Passwort"
                    leadingIcon: "lock"
                    masked: true
                }
                FilledButton {
                    id: loginButton
                    objectName: "loginButton"
                    Layout.fillWidth: true
                    text: "Anmelden"
                    iconName: "login"
                    onClicked: window.loginClicks += 1
                }
                TextDivider {
                    objectName: "divider"
                    Layout.fillWidth: true
                }
                OutlinedButton {
                    objectName: "qrButton"
                    Layout.fillWidth: true
                    text: "QR-Code-Inhalt einfügen"
                    iconName: "qr_code"
                }
                ErrorBox {
                    objectName: "errorBox"
                    Layout.fillWidth: true
                    text: "Anmeldung fehlgeschlagen: Der Server hat die Zugangsdaten nicht angenommen."
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 16

            RowLayout {
                spacing: 8
                FilledButton { objectName: "busyButton"; text: "Bestätigen"; iconName: "check"; busy: true }
                FilledButton { objectName: "deleteButton"; text: "Löschen"; destructive: true }
                TextButton { objectName: "textButton"; text: "Neuen Code anfordern" }
                IconButton { objectName: "refreshButton"; iconName: "refresh"; toolTip: "Aktualisieren" }
                IconButton { objectName: "disabledIconButton"; iconName: "logout"; toolTip: "Abmelden"; enabled: false }
            }
            RowLayout {
                spacing: 8
                OutlinedButton { text: "Zurück"; iconName: "arrow_back"; enabled: false }
                TextButton { objectName: "deleteTextButton"; text: "Löschen"; destructive: true; iconName: "delete" }
                CircularProgress { objectName: "progress"; size: 48 }
                CircularProgress { size: 24 }
            }

            Card {
                variant: "outlined"
                padding: 0
                Layout.fillWidth: true

                ColumnLayout {
                    width: parent.width
                    spacing: 0
                    ListRow {
                        objectName: "folderRow"
                        Layout.fillWidth: true
                        title: "Verträge"
                        subtitle: "12 Einträge"
                        leadingIcon: "folder"
                        IconButton { objectName: "rowMenu"; iconName: "more_vert"; toolTip: "Weitere Aktionen" }
                    }
                    ListRow {
                        Layout.fillWidth: true
                        title: "Mietvertrag.pdf"
                        subtitle: "1,2 MB · 03.02.2024"
                        leadingIcon: "description"
                        IconButton { iconName: "history"; toolTip: "Versionen" }
                        IconButton { iconName: "delete"; toolTip: "Löschen" }
                    }
                    ListRow {
                        Layout.fillWidth: true
                        title: "Notizen"
                        leadingIcon: "folder"
                    }
                }
            }

            RowLayout {
                spacing: 8
                CheckEntry { objectName: "checkEntry"; text: "Anna Schmidt"; checked: true }
                CheckEntry { objectName: "disabledCheckEntry"; text: "Jonas Weber"; enabled: false }
                RadioEntry { objectName: "radioEntry"; text: "Alle Mitglieder"; checked: true }
                RadioEntry { objectName: "disabledRadioEntry"; text: "Nur Admins"; enabled: false }
            }

            Card {
                variant: "filled"
                Layout.fillWidth: true
                TypeText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Gefüllte Karte: surfaceContainerHighest, 12 px Ecken."
                }
            }

            OutlinedTextField {
                objectName: "emptyField"
                Layout.fillWidth: true
                label: "Code"
                leadingIcon: "pin"
                placeholderText: "123456"
            }

            Item { Layout.fillHeight: true }

            RowLayout {
                spacing: 8
                Layout.alignment: Qt.AlignRight

                TextButton {
                    objectName: "aboutButton"
                    text: "Info"
                    iconName: "info"
                    onClicked: about.open()
                }
                FloatingActionButton {
                    objectName: "fab"
                    text: "Hochladen"
                    iconName: "upload"
                    onClicked: sheet.open()
                }
            }
        }
    }

    MaterialDialog {
        id: dialog
        objectName: "dialog"
        title: "Ordner löschen?"
        confirmText: "Löschen"
        destructive: true

        TypeText {
            Layout.fillWidth: true
            Layout.preferredWidth: 320
            wrapMode: Text.Wrap
            text: "Der Ordner „Verträge“ und alle Dokumente darin werden gelöscht."
            color: Theme.onSurfaceVariant
        }
        OutlinedTextField {
            objectName: "dialogField"
            Layout.fillWidth: true
            label: "Name"
        }
    }

    Snackbar {
        id: snackbar
        objectName: "snackbar"
    }

    // The upload chooser as the documents screen shows it; the last choice
    // (or "dismissed") is kept for the test.
    property string sheetResult
    BottomSheet {
        id: sheet
        objectName: "sheet"
        title: "Hochladen"
        onChosen: (value) => window.sheetResult = value
        onDismissed: window.sheetResult = "dismissed"

        SheetEntry {
            objectName: "filesEntry"
            leadingIcon: "upload_file"
            title: "Dateien hochladen"
            subtitle: "Eine oder mehrere Dateien auswählen"
            onClicked: sheet.choose("files")
        }
        SheetEntry {
            objectName: "archiveEntry"
            leadingIcon: "folder_zip"
            title: "Archiv importieren"
            subtitle: "ZIP, TAR.GZ, TGZ oder RAR entpacken"
            onClicked: sheet.choose("archive")
        }
    }

    AboutDialog {
        id: about
        objectName: "about"
        version: "Version 0.1.0"
        body: "Offline-Client für den Quendix-Aktenhort (quendix.example/aktenhort)."
    }
}
