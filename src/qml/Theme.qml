pragma Singleton
import QtQuick

// The colours of the dark theme, the only theme the application has.
QtObject {
    readonly property color primary: "#4F46E5"
    readonly property color textOnPrimary: "#000000"
    readonly property color secondary: "#06B6D4"
    readonly property color textOnSecondary: "#000000"
    readonly property color error: "#CF6679"
    readonly property color textOnError: "#000000"
    readonly property color surface: "#1E293B"
    readonly property color textOnSurface: "#FFFFFF"
    readonly property color background: "#0F172A"
    readonly property color textOnBackground: "#FFFFFF"

    // Material Dark dims behind modal popups in light grey; this keeps the dark look.
    readonly property color modalDim: "#99000000"
}
