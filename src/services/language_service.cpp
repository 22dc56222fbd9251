/*
 * Maps each language value to its stored code and native label through a table indexed by the
 * enum. The controller keeps the current choice in step with the settings store. A code that
 * matches no entry resolves to English.
 */
#include "language_service.h"

#include "services/settings_store.h"

#include <array>

namespace {

struct LanguageInfo
{
    const char *code;
    const char *label; // UTF-8
};

// Indexed by AppLanguage::Value.
constexpr std::array<LanguageInfo, 9> languageInfo = {{
    {"en_us", "English - US"},
    {"id", "Bahasa Indonesia"},
    {"de", "Deutsch"},
    {"fr", "Francais"},
    {"pt", "Portugues"},
    {"ar", "العربية"},
    {"hi", "हिन्दी"},
    {"ru", "Русский"},
    {"es", "Español"},
}};

} // namespace

QString AppLanguage::code() const
{
    return QString::fromLatin1(languageInfo[m_value].code);
}

QString AppLanguage::label() const
{
    return QString::fromUtf8(languageInfo[m_value].label);
}

AppLanguage AppLanguage::fromCode(const std::optional<QString> &code)
{
    if (code) {
        // The comparison is exact and case-sensitive, so "EN_US" or "en-us" falls through to
        // English.
        for (AppLanguage language : all()) {
            if (language.code() == *code)
                return language;
        }
    }
    return enUS;
}

const QList<AppLanguage> &AppLanguage::all()
{
    static const QList<AppLanguage> languages = {enUS, id, de, fr, pt, ar, hi, ru, es};
    return languages;
}

LanguageController::LanguageController(SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void LanguageController::load()
{
    m_language = AppLanguage::fromCode(m_settings.readString(SettingsKeys::selectedLanguage));
}

void LanguageController::setLanguage(AppLanguage language)
{
    // Choosing the current language again neither emits languageChanged nor writes to the
    // settings.
    if (language == m_language)
        return;
    m_language = language;
    Q_EMIT languageChanged();
    m_settings.writeString(SettingsKeys::selectedLanguage, language.code());
}
