import QtQuick
import QtQuick.Controls

// The program's drop-down. A choice reaches `chosen` once the key or click
// that made it has been handled: a handler often rebuilds the list the box
// itself stands in, and a box destroyed while it still handles that key
// (its popup closing as its focus leaves) takes the whole program down.
// Handlers go on `chosen`, never on `activated`.
ComboBox {
    id: box
    signal chosen(int index)
    onActivated: index => Qt.callLater(() => box.chosen(index))
}
