import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillbay

// The start screen; it stays at the bottom of the page stack for the whole run.
Page {
    id: home
    objectName: "homeScreen"

    background: Rectangle { color: Theme.background }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        RowLayout {
            objectName: "homeHeader"
            Layout.fillWidth: true

            Label {
                objectName: "homeTitle"
                Layout.fillWidth: true
                // Set explicitly so that mirroring moves it to the right in Arabic.
                horizontalAlignment: Text.AlignLeft
                text: LanguageScope.tr("app_title")
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: AppFonts.title
                font.pixelSize: 28
                font.bold: true
                color: Theme.textOnBackground
            }
        }

        Item { Layout.fillHeight: true }
    }
}
