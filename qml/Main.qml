import QtQuick
import QtQuick.Window

Window {
    width: 960
    height: 720
    visible: true
    title: "Aktenhort"
}
