import QtQuick
import QtQuick.Layouts
import Aktenhort

// Under the title while the session sends files: which one of how many,
// how far the current one is, and "Abbrechen" for the rest.
Rectangle {
    id: root
    objectName: "uploadProgress"

    // An UploadQueue, or anything else with active, statusText, progress
    // and cancel() (a folder being made available offline).
    property QtObject queue

    visible: queue !== null && queue.active
    color: Theme.surfaceContainer
    implicitHeight: column.implicitHeight + 8

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        y: 4
        spacing: 0

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            TypeText {
                objectName: "uploadStatus"
                role: "bodyMedium"
                text: root.queue ? root.queue.statusText : ""
                color: Theme.onSurface
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            TextButton {
                objectName: "cancelUploads"
                text: "Abbrechen"
                onClicked: root.queue.cancel()
            }
        }

        LinearProgress {
            objectName: "uploadBar"
            name: root.queue ? root.queue.statusText : ""
            value: root.queue ? Math.max(0, root.queue.progress) : 0
            Layout.fillWidth: true
            Layout.rightMargin: 8
            Layout.bottomMargin: 4
        }
    }
}
