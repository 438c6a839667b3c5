import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// "Versionsverlauf": the stored versions of one document, loaded for each
// opening. "Neue Version" answers "new"; every other way out answers nothing.
QuestionDialog {
    id: root
    objectName: "versionHistoryDialog"

    property VersionHistoryState history

    function ask(state) {
        history = state
        open()
    }

    title: "Versionsverlauf"
    cancelText: "Schließen"
    confirmText: "Neue Version"
    confirmIcon: "upload_file"
    preferredWidth: 480
    onConfirmed: answered("new")
    onAnswered: history = null

    readonly property bool showsList: history !== null && !history.loading && !history.hasError
                                      && versions.count > 0

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: root.showsList ? Math.min(versions.contentHeight, 320) : 96

        CircularProgress {
            objectName: "historyLoading"
            anchors.centerIn: parent
            visible: root.history !== null && root.history.loading
            Accessible.name: "Versionen werden geladen"
        }

        TypeText {
            objectName: "historyMessage"
            role: "bodyMedium"
            anchors.centerIn: parent
            width: parent.width
            visible: text !== ""
            text: {
                const h = root.history
                if (!h || h.loading)
                    return ""
                if (h.hasError)
                    return "Fehler: " + h.error
                if (versions.count === 0)
                    return "Noch keine früheren Versionen gespeichert."
                return ""
            }
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ListView {
            id: versions
            objectName: "versionList"
            anchors.fill: parent
            visible: root.showsList
            model: root.history
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: true
            T.ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "Versionen"

            delegate: Item {
                id: entry
                required property int index
                required property string label
                required property string fileName
                required property string details
                required property string note
                required property bool hasNote

                width: ListView.view.width
                implicitHeight: row.implicitHeight + 16 + (divider.visible ? 1 : 0)
                height: implicitHeight

                activeFocusOnTab: true
                Accessible.role: Accessible.ListItem
                Accessible.name: label + ", " + fileName + ", " + details
                                 + (hasNote ? ", " + note : "")

                RowLayout {
                    id: row
                    x: 0
                    y: 8
                    width: parent.width
                    spacing: 16

                    Rectangle {
                        Layout.alignment: hasNote ? Qt.AlignTop : Qt.AlignVCenter
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        radius: 20
                        color: Theme.secondaryContainer
                        TypeText {
                            role: "labelMedium"
                            anchors.centerIn: parent
                            text: entry.label
                            color: Theme.onSecondaryContainer
                            Accessible.ignored: true
                        }
                    }

                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter

                        TypeText {
                            role: "bodyLarge"
                            text: entry.fileName
                            color: Theme.onSurface
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                            Accessible.ignored: true
                        }
                        TypeText {
                            role: "bodyMedium"
                            text: entry.details
                            color: Theme.onSurfaceVariant
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                            Accessible.ignored: true
                        }
                        TypeText {
                            role: "bodyMedium"
                            visible: entry.hasNote
                            text: entry.note
                            color: Theme.onSurfaceVariant
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                            Accessible.ignored: true
                        }
                    }
                }

                Rectangle {
                    id: divider
                    visible: entry.index < versions.count - 1
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.outlineVariant
                }
            }
        }
    }
}
