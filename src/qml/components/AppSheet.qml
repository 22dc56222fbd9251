import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbay

// A modal bottom sheet in the application's look, as wide as the window.
Drawer {
    parent: Overlay.overlay
    width: parent ? parent.width : 0
    edge: Qt.BottomEdge
    modal: true

    Material.background: Theme.surface
    Overlay.modal: Rectangle { color: Theme.modalDim }
}
