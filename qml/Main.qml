import QtQuick
import QtQuick.Window
import Aktenhort

Window {
    width: 960
    height: 720
    visible: true
    title: "Aktenhort"
}
