import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Aktenhort

// Modal Material 3 dialog: 28 px corners on surfaceContainerHigh, a
// headline, the content, and the actions bottom right: `leadingActions`
// (further buttons, none by default), the text button `cancelText` and the
// filled confirming button (error colours when `destructive`, with the icon
// `confirmIcon` if set). `mayConfirm`, a function, can keep the dialog open
// when the confirming button is pressed. A `singleLineTitle` is shortened
// with an ellipsis instead of wrapping. Escape, a
// click beside the dialog or close() count as cancelling; Enter in a field
// of the content closes nothing by itself. Screen readers meet it as a
// dialog named by its title (the template does that).
T.Dialog {
    id: root

    property string confirmText
    property string cancelText: "Abbrechen"
    property bool destructive: false
    property bool confirmEnabled: true
    property string confirmIcon
    property var mayConfirm: null
    property bool singleLineTitle: false
    default property alias content: body.data
    property alias leadingActions: leading.data
    readonly property alias cancelButton: cancelButton

    signal confirmed()
    signal cancelled()

    // Accepts the dialog as the confirming button does, if it may.
    function confirm() {
        if (!confirmEnabled || !opened)
            return
        if (mayConfirm && !mayConfirm())
            return
        confirming = true
        close()
    }

    property bool confirming: false

    // A risky answer is never one keystroke away: Enter and Space first
    // meet "Abbrechen".
    onOpened: if (destructive && cancelText !== "") cancelButton.forceActiveFocus()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    // Material dialogs are 280 to 560 px wide; the width does not follow the
    // content, so wrapped texts inside lay out against a fixed width.
    property real preferredWidth: 400
    width: parent ? Math.max(Math.min(280, parent.width - 48),
                             Math.min(preferredWidth, 560, parent.width - 48))
                  : preferredWidth
    implicitHeight: Math.max(implicitBackgroundHeight,
                             implicitContentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))

    padding: 24
    topPadding: 16
    bottomPadding: 0
    spacing: 0

    font: Theme.font("bodyMedium", Theme.applicationFont)

    onAboutToShow: confirming = false
    onClosed: {
        if (confirming) {
            confirming = false
            confirmed()
        } else {
            cancelled()
        }
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.95; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    header: TypeText {
        role: "headlineSmall"
        text: root.title
        visible: root.title !== ""
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        bottomPadding: 0
        wrapMode: root.singleLineTitle ? Text.NoWrap : Text.Wrap
        elide: root.singleLineTitle ? Text.ElideRight : Text.ElideNone
        maximumLineCount: root.singleLineTitle ? 1 : 1000
        color: Theme.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    contentItem: ColumnLayout {
        id: body
        spacing: 16
    }

    footer: Item {
        implicitWidth: actions.implicitWidth + 48
        implicitHeight: actions.implicitHeight + 24 + 24

        RowLayout {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            spacing: 8

            Row {
                id: leading
                spacing: 8
                visible: children.length > 0
            }
            TextButton {
                id: cancelButton
                objectName: "cancelButton"
                text: root.cancelText
                visible: root.cancelText !== ""
                onClicked: root.close()
            }
            FilledButton {
                objectName: "confirmButton"
                text: root.confirmText
                iconName: root.confirmIcon
                visible: root.confirmText !== ""
                destructive: root.destructive
                enabled: root.confirmEnabled
                onClicked: root.confirm()
            }
        }
    }
}
