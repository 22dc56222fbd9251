import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbay

// A short message bar at the bottom of the window that goes away on its own:
// red for problems, blue-grey for quiet confirmations.
Popup {
    id: toast

    property alias text: message.text
    property color color: Theme.error
    property int duration: 4000

    function show(text, color, duration) {
        toast.text = text
        toast.color = color === undefined ? Theme.error : color
        toast.duration = duration === undefined ? 4000 : duration
        open()
        hideTimer.restart()
    }

    parent: Overlay.overlay
    x: 16
    y: parent ? parent.height - height - 16 : 0
    width: parent ? parent.width - 32 : 300
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 14

    background: Rectangle {
        radius: 8
        color: toast.color
    }

    contentItem: Label {
        id: message
        // Texts may carry names from the network: never markup.
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        color: "white"
    }

    Timer {
        id: hideTimer
        interval: toast.duration
        onTriggered: toast.close()
    }
}
