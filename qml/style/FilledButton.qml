import QtQuick
import Aktenhort

// Material 3 filled button; see MaterialButton for its properties.
MaterialButton {
    variant: "filled"
}
