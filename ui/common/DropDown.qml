import QtQuick
import QtQuick.Controls

// The program's drop-down. A choice reaches `chosen` once the key or click
// that made it has been handled: a handler often rebuilds the list the box
// itself stands in, and a box destroyed while it still handles that key
// (its popup closing as its focus leaves) takes the whole program down.
// Until then the box may have been set back (a keystroke that came with the
// click changed what its currentIndex is bound to) or its list replaced, so
// `chosen` carries the entry as it was picked: its index, value and text.
// Handlers go on `chosen`, never on `activated`, and use what it carries,
// never currentIndex, currentValue or currentText.
ComboBox {
    id: box
    signal chosen(int index, var value, string text)
    onActivated: index => {
        const value = valueAt(index);
        const text = textAt(index);
        Qt.callLater(() => box.chosen(index, value, text));
    }
    // The index of the entry of that value, -1 for none. A binding over it is
    // evaluated again once the list is filled: a box made with its value
    // already known gets its list only after its bindings ran. It reads the
    // model, so that it is evaluated again once the box has taken a new list:
    // the box then sets itself to the first entry, after its count changed.
    function entryOf(value) {
        return model !== undefined && count > 0 ? indexOfValue(value) : -1;
    }
}
