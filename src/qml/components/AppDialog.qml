import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbay

// A modal dialog in the application's look: centred on the window, on the card
// colour, with its title in the title font.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    modal: true

    Material.background: Theme.surface
    Overlay.modal: Rectangle { color: Theme.modalDim }

    header: Label {
        text: dialog.title
        visible: dialog.title.length > 0
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        padding: 24
        bottomPadding: 0
        font.family: AppFonts.title
        font.bold: true
        font.pixelSize: 20
    }
}
