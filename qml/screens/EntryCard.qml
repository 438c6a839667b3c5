import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// One card of the listing: a folder (badge, name, chevron) or a document
// (offline badge, name with its lock and admin marks, size and date, the
// description, and its actions). It only draws the model's roles; every
// gesture goes out as a signal with the row. The card keeps `sideMargin`
// free on both sides, so the list can centre it in a wide window.
FocusScope {
    id: root

    required property int index
    required property string kind
    required property double entryId
    required property string name
    required property string details
    required property string description
    required property bool hasDescription
    required property bool hasPassword
    required property bool adminOnly
    required property bool downloaded
    required property bool busy
    required property real progress
    required property bool tapEnabled
    required property bool longPressEnabled
    required property bool historyAvailable
    required property bool deleteAvailable
    required property string accessibleName
    required property bool keptOffline

    property real sideMargin: 12
    // A narrow window: the document's buttons fold into "Weitere Aktionen",
    // which opens the card's menu, so the name keeps its room.
    property bool narrow: false

    readonly property bool isFolder: kind === "folder"

    signal activated(int row)
    signal longPressed(int row)
    signal historyRequested(int row)
    signal deleteRequested(int row)
    // The card's menu: right click, the Menu key or Shift+F10, at (x, y) of item.
    signal menuRequested(Item card, Item item, real x, real y)

    implicitHeight: card.implicitHeight

    T.ItemDelegate {
        id: card
        objectName: "card"
        x: root.sideMargin
        width: root.width - 2 * root.sideMargin
        focus: true

        implicitHeight: Math.max(root.isFolder ? 64 : 72, row.implicitHeight + topPadding + bottomPadding)
        padding: 12
        leftPadding: 16
        rightPadding: 8
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus

        Accessible.role: Accessible.ListItem
        Accessible.name: root.accessibleName
        Accessible.description: root.hasDescription ? root.description : ""

        onClicked: if (root.tapEnabled) root.activated(root.index)
        onPressAndHold: if (root.longPressEnabled) root.longPressed(root.index)
        Keys.onReturnPressed: if (root.tapEnabled) root.activated(root.index)
        Keys.onEnterPressed: if (root.tapEnabled) root.activated(root.index)
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Menu
                    || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                event.accepted = true
                root.menuRequested(root, card, 24, card.height / 2)
            }
        }
        // The right button opens the menu and never reaches the card, which
        // would take it for a click.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: (mouse) => root.menuRequested(root, card, mouse.x, mouse.y)
        }
        Keys.onDeletePressed: {
            if (root.isFolder ? root.longPressEnabled : root.deleteAvailable)
                root.deleteRequested(root.index)
        }

        contentItem: RowLayout {
            id: row
            spacing: 16

            Rectangle {
                objectName: "badge"
                implicitWidth: 40
                implicitHeight: 40
                radius: 20
                Layout.alignment: Qt.AlignVCenter
                color: root.isFolder ? Theme.tertiaryContainer
                     : root.downloaded ? Theme.primaryContainer : Theme.surfaceContainerHighest
                Icon {
                    objectName: "badgeIcon"
                    anchors.centerIn: parent
                    size: 22
                    name: root.isFolder ? "folder" : root.downloaded ? "check_circle" : "description"
                    color: root.isFolder ? Theme.onTertiaryContainer
                         : root.downloaded ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
                }
            }

            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter

                Item {
                    Layout.fillWidth: true
                    implicitHeight: titleText.implicitHeight

                    TypeText {
                        id: titleText
                        role: "titleMedium"
                        // A folder's name is shown in full; a file name is cut.
                        width: Math.min(implicitWidth, parent.width - marks.width)
                        text: root.name
                        color: Theme.onSurface
                        font.weight: Font.DemiBold
                        elide: root.isFolder ? Text.ElideNone : Text.ElideRight
                        wrapMode: root.isFolder ? Text.Wrap : Text.NoWrap
                        maximumLineCount: root.isFolder ? 1000 : 1
                        Accessible.ignored: true
                    }
                    Row {
                        id: marks
                        x: titleText.width + (width > 0 ? 6 : 0)
                        anchors.verticalCenter: titleText.verticalCenter
                        spacing: 4
                        Icon {
                            objectName: "lockMark"
                            visible: root.hasPassword
                            name: "lock"
                            size: 16
                            color: Theme.onSurfaceVariant
                        }
                        Icon {
                            objectName: "keptOfflineMark"
                            visible: root.keptOffline
                            name: "offline_pin"
                            size: 16
                            color: Theme.primary
                        }
                        Icon {
                            objectName: "adminMark"
                            visible: root.adminOnly
                            name: "admin_panel_settings"
                            size: 16
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
                TypeText {
                    role: "bodyMedium"
                    visible: !root.isFolder
                    text: root.details
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Accessible.ignored: true
                }
                TypeText {
                    role: "bodySmall"
                    visible: root.hasDescription
                    text: root.description
                    color: Theme.outline
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Accessible.ignored: true
                }
            }

            Icon {
                objectName: "chevron"
                visible: root.isFolder
                name: "chevron_right"
                size: 24
                color: Theme.onSurfaceVariant
                Layout.alignment: Qt.AlignVCenter
                Layout.rightMargin: 8
            }

            // Made only while a download runs: a listing's first frame makes
            // every card it shows, and few of them ever need it.
            Loader {
                active: root.busy
                visible: active
                Layout.alignment: Qt.AlignVCenter
                Layout.margins: 8
                sourceComponent: CircularProgress {
                    objectName: "cardProgress"
                    size: 24
                    value: root.progress
                    Accessible.name: "Wird geladen"
                }
            }
            // A document's hint and buttons. A folder card makes none of
            // them: folders come first, so they fill a listing's first frame.
            Loader {
                objectName: "documentParts"
                active: !root.isFolder
                // Not a gap in the row while none of them is shown.
                visible: item !== null && item.implicitWidth > 0
                Layout.alignment: Qt.AlignVCenter
                sourceComponent: RowLayout {
                    spacing: 16

                    Icon {
                        objectName: "tapHint"
                        visible: !root.busy
                        name: root.downloaded ? "open_in_new" : "download"
                        size: 20
                        color: Theme.onSurfaceVariant
                        Layout.alignment: Qt.AlignVCenter
                        Layout.leftMargin: 4
                        Layout.rightMargin: 4
                    }
                    IconButton {
                        objectName: "historyButton"
                        visible: root.historyAvailable && !root.narrow
                        iconName: "history"
                        toolTip: "Versionsverlauf"
                        Layout.alignment: Qt.AlignVCenter
                        onClicked: root.historyRequested(root.index)
                    }
                    IconButton {
                        objectName: "deleteButton"
                        visible: root.deleteAvailable && !root.narrow
                        iconName: "delete"
                        iconColor: Theme.error
                        toolTip: "Löschen"
                        Layout.alignment: Qt.AlignVCenter
                        onClicked: root.deleteRequested(root.index)
                    }
                    IconButton {
                        id: moreButton
                        objectName: "moreButton"
                        visible: !root.busy && root.narrow
                        iconName: "more_vert"
                        toolTip: "Weitere Aktionen"
                        Layout.alignment: Qt.AlignVCenter
                        onClicked: root.menuRequested(root, moreButton, 0, moreButton.height)
                    }
                }
            }
        }

        background: Rectangle {
            radius: 12
            color: Theme.surfaceContainerLow
            StateLayer {
                anchors.fill: parent
                radius: 12
                color: Theme.onSurface
                visible: root.tapEnabled
                hovered: card.hovered
                pressed: card.pressed
                focused: card.visualFocus
            }
            FocusRing {
                controlRadius: 12
                anchors.margins: -3
                visible: card.visualFocus
            }
        }
    }
}
