import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbay

// The root of the screen tree: the dark theme whatever the system prefers, the page
// stack that starts with the home screen, and the text direction of the selected
// language. Popups belong to this window, so dialogs and sheets mirror with it.
ApplicationWindow {
    id: app

    readonly property StackView pageStack: stack

    width: 460
    height: 900
    minimumWidth: 360
    minimumHeight: 560
    title: "Quillbay"
    color: Theme.background
    font.family: AppFonts.text

    Material.theme: Material.Dark
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.background
    Material.foreground: Theme.textOnBackground

    LayoutMirroring.enabled: LanguageScope.rightToLeft
    LayoutMirroring.childrenInherit: true

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: HomeScreen {}
    }
}
