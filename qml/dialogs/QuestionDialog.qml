import QtQuick
import Aktenhort

// A dialog that the dialog host opens for one question at a time: the host
// calls ask(…), the dialog emits answered() once it has closed. Every way
// out but the confirming one answers null (cancelled).
MaterialDialog {
    signal answered(var value)

    onCancelled: answered(null)
}
