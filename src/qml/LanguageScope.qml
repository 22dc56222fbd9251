pragma Singleton
import QtQml
import Quillbay

// How every view reaches the selected language. Each function reads `language`,
// so a binding that calls one depends on it and is evaluated again when the
// language changes: every open page, dialog and sheet follows at once.
QtObject {
    readonly property string language: LanguageBridge.language
    readonly property bool rightToLeft: LanguageBridge.rightToLeft
    // Every language in display order, as { code, label }.
    readonly property var languages: LanguageBridge.languages

    // The text of key in the selected language; params maps placeholder names to
    // their replacements, e.g. tr("selected_files", { count: "3" }).
    function tr(key: string, params): string {
        return LanguageBridge.translate(language, key, params)
    }

    // The readable message for a raw failure text, in the selected language.
    function getCleanErrorMessage(error: string): string {
        return LanguageBridge.cleanErrorMessage(language, error)
    }

    function setLanguage(code: string) {
        LanguageBridge.setLanguage(code)
    }
}
