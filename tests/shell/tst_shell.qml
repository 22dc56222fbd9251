import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Quillbay

TestCase {
    id: testCase
    name: "Shell"
    when: windowShown

    Component {
        id: appComponent
        QuillbayApp { visible: true }
    }

    Component {
        id: requestDialogComponent
        AppDialog {
            title: LanguageScope.tr("receive_request_title")
            Label {
                objectName: "requestMessage"
                horizontalAlignment: Text.AlignLeft
                text: LanguageScope.tr("receive_request_message", { sender: "Office PC" })
            }
        }
    }

    Component {
        id: sheetComponent
        AppSheet {
            Label { text: LanguageScope.tr("choose_language") }
        }
    }

    Component {
        id: toastComponent
        Toast {}
    }

    function startApp(savedLanguage) {
        startup.startWithSavedLanguage(savedLanguage)
        const app = createTemporaryObject(appComponent, testCase)
        verify(app)
        waitForRendering(app.contentItem)
        return app
    }

    function homeTitle(app) {
        const title = findChild(app.pageStack, "homeTitle")
        verify(title)
        return title
    }

    // Where a start-aligned text really stands once mirroring is applied.
    function isOnRightHalf(app, text) {
        const left = text.mapToItem(app.contentItem, 0, 0).x
            + (text.effectiveHorizontalAlignment === Text.AlignRight ? text.width - text.contentWidth : 0)
        return left + text.contentWidth / 2 > app.width / 2
    }

    function test_arabicStartsMirroredAndFollowsALanguageChangeLive() {
        const app = startApp("ar")
        const home = app.pageStack.currentItem
        const title = homeTitle(app)
        verify(home.mirrored)
        verify(isOnRightHalf(app, title))

        const dialog = createTemporaryObject(requestDialogComponent, app.contentItem)
        dialog.open()
        tryCompare(dialog, "opened", true)
        const message = findChild(dialog.contentItem, "requestMessage")
        verify(dialog.mirrored)
        compare(dialog.title, "طلب اتصال")
        compare(message.text, "Office PC يريد إرسال ملفات إليك. هل تريد القبول؟")
        compare(message.effectiveHorizontalAlignment, Text.AlignRight)

        const sheet = createTemporaryObject(sheetComponent, app.contentItem)
        sheet.open()
        tryCompare(sheet, "opened", true)
        verify(sheet.mirrored)

        const toast = createTemporaryObject(toastComponent, app.contentItem)
        toast.show("<b>PC</b>", Theme.error, 60000)
        tryCompare(toast, "opened", true)
        verify(toast.mirrored)
        compare(toast.contentItem.effectiveHorizontalAlignment, Text.AlignRight)
        compare(toast.contentItem.textFormat, Text.PlainText)

        LanguageScope.setLanguage("de")
        waitForRendering(app.contentItem)
        verify(!toast.mirrored)
        // The open dialog changes in place; nothing is reopened.
        verify(dialog.opened)
        compare(dialog.title, "Verbindungsanfrage")
        compare(message.text, "Office PC moechte dir Dateien senden. Moechtest du akzeptieren?")
        verify(!dialog.mirrored)
        verify(!sheet.mirrored)
        compare(message.effectiveHorizontalAlignment, Text.AlignLeft)
        verify(!home.mirrored)
        verify(!isOnRightHalf(app, title))
        compare(startup.savedLanguage(), "de")

        LanguageScope.setLanguage("ar")
        waitForRendering(app.contentItem)
        verify(home.mirrored)
        verify(dialog.mirrored)
        verify(isOnRightHalf(app, title))
        compare(startup.savedLanguage(), "ar")
    }

    function test_startsInEnglishUnlessALanguageIsSaved_data() {
        return [
            { tag: "nothing saved", saved: undefined },
            { tag: "en_us", saved: "en_us" },
            { tag: "en", saved: "en" },
            { tag: "EN_US", saved: "EN_US" },
            { tag: "garbage", saved: "%%not-a-language%%" },
        ]
    }

    function test_startsInEnglishUnlessALanguageIsSaved(data) {
        const app = startApp(data.saved)
        compare(LanguageScope.language, "en_us")
        compare(LanguageScope.tr("choose_language"), "Choose Language")
        verify(!app.pageStack.currentItem.mirrored)
        verify(!isOnRightHalf(app, homeTitle(app)))
        compare(startup.savedLanguage(), data.saved)
    }

    function test_toastGoesAwayOnItsOwn() {
        const app = startApp("en_us")
        const toast = createTemporaryObject(toastComponent, app.contentItem)
        toast.show("Please select files first.", undefined, 400)
        verify(toast.visible)
        compare(toast.color, Theme.error)
        tryCompare(toast, "visible", false)
    }

    function test_darkThemeAndFonts() {
        const app = startApp("de")
        compare(app.title, "Quillbay")
        compare(app.Material.theme, Material.Dark)
        compare(app.color, Theme.background)
        compare(app.pageStack.currentItem.Material.theme, Material.Dark)
        compare(homeTitle(app).text, "Quillbay")
        compare(homeTitle(app).font.family, AppFonts.title)
        compare(AppFonts.text, "Inter")
        compare(app.font.family, "Inter")
        verify(app.minimumWidth > 0 && app.minimumWidth <= app.width)
    }
}
