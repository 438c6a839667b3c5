import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// The standard about dialog: the application's icon, name and version, a
// body text, and the toolkit's own actions, which stay English: "View
// licenses" opens the licences page over the whole window (closing it
// returns here), "Close" closes the dialog.
//
//   property string applicationName   "Aktenhort" by default
//   property string version           "Version " + Qt.application.version
//   property url iconSource           the application icon; empty shows a
//                                     placeholder glyph
//   property string body              e.g. "Offline-Client für den
//                                     Quendix-Aktenhort (…)."
//   open() / close(), signal cancelled() when it closes
//   property bool licensesShown       whether the licences page is open
//   property string extraActionText   a further action, signal
//                                     extraActionClicked()
MaterialDialog {
    id: root

    property string applicationName: "Aktenhort"
    property string version: Qt.application.version !== "" ? "Version " + Qt.application.version : ""
    property url iconSource
    property string body
    readonly property bool licensesShown: licenses.opened
    // One action of the product's own beside the toolkit's; none when empty.
    property string extraActionText
    signal extraActionClicked()

    // The title names the dialog for screen readers; the name is drawn
    // beside the icon instead of as a headline.
    title: applicationName
    header: Item {}
    cancelText: "Close"
    confirmText: ""
    topPadding: 24

    leadingActions: [
        TextButton {
            objectName: "extraActionButton"
            text: root.extraActionText
            visible: text !== ""
            onClicked: root.extraActionClicked()
        },
        TextButton {
            objectName: "viewLicensesButton"
            text: "View licenses"
            onClicked: licenses.open()
        }
    ]

    RowLayout {
        spacing: 24
        Layout.fillWidth: true

        Item {
            implicitWidth: 48
            implicitHeight: 48
            Layout.alignment: Qt.AlignTop

            Image {
                objectName: "aboutIcon"
                anchors.fill: parent
                source: root.iconSource
                sourceSize.width: 96
                sourceSize.height: 96
                fillMode: Image.PreserveAspectFit
                visible: root.iconSource.toString() !== ""
                Accessible.ignored: true
            }
            // Until the application has an icon of its own.
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Theme.primaryContainer
                visible: root.iconSource.toString() === ""
                Icon {
                    anchors.centerIn: parent
                    name: "folder_shared"
                    size: 28
                    color: Theme.onPrimaryContainer
                }
            }
        }

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true

            TypeText {
                objectName: "aboutName"
                role: "headlineSmall"
                text: root.applicationName
                color: Theme.onSurface
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TypeText {
                objectName: "aboutVersion"
                role: "bodyMedium"
                text: root.version
                visible: text !== ""
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    TypeText {
        objectName: "aboutBody"
        role: "bodyMedium"
        text: root.body
        visible: text !== ""
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    T.Dialog {
        id: licenses
        objectName: "licensesPopup"
        // Names the page for screen readers; the page draws its own title.
        title: "Licenses"
        parent: T.Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        dim: false
        focus: true
        // The page goes back one level on Escape itself.
        closePolicy: T.Popup.NoAutoClose

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
        }

        contentItem: LicensesPage {
            focus: true
            onClosed: licenses.close()
        }
        onAboutToShow: contentItem.showList()
    }
}
