import QtQuick
import QtQuick.Layouts
import Aktenhort

// The inside of a list row (ListRow, SheetEntry): a leading icon, the title
// with an optional second line, and trailing items. The row it sits in
// speaks for it, so none of it is heard on its own.
RowLayout {
    id: root

    property string title
    property string subtitle
    property string leadingIcon
    // The title's role of the type scale.
    property string titleRole: "bodyLarge"
    default property alias trailing: trailingRow.data
    readonly property bool hasTrailing: trailingRow.children.length > 0

    Icon {
        visible: root.leadingIcon !== ""
        name: root.leadingIcon
        size: 24
        color: Theme.onSurfaceVariant
        Layout.alignment: Qt.AlignVCenter
    }

    ColumnLayout {
        spacing: 0
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter

        TypeText {
            role: root.titleRole
            text: root.title
            color: Theme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        TypeText {
            role: "bodyMedium"
            visible: root.subtitle !== ""
            text: root.subtitle
            color: Theme.onSurfaceVariant
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Accessible.ignored: true
        }
    }

    Row {
        id: trailingRow
        spacing: 0
        visible: children.length > 0
        Layout.alignment: Qt.AlignVCenter
    }
}
