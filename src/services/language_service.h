#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class SettingsStore;

// One of the user-interface languages, in the order the language sheet lists them.
class AppLanguage
{
    Q_GADGET

public:
    enum Value { enUS, id, de, fr, pt, ar, hi, ru, es };
    Q_ENUM(Value)

    constexpr AppLanguage(Value value = enUS) : m_value(value) {}

    [[nodiscard]] constexpr Value value() const { return m_value; }
    // The value kept under "selected_language", e.g. "en_us".
    [[nodiscard]] QString code() const;
    // The language's name written in the language itself.
    [[nodiscard]] QString label() const;
    [[nodiscard]] bool isRightToLeft() const { return m_value == ar; }

    // The language whose code equals the argument exactly; English otherwise.
    [[nodiscard]] static AppLanguage fromCode(const std::optional<QString> &code);
    [[nodiscard]] static const QList<AppLanguage> &all();

    friend constexpr bool operator==(AppLanguage, AppLanguage) = default;

private:
    Value m_value;
};

// The selected language of this run. Listeners connect to languageChanged(), which
// is emitted synchronously, so every screen has changed before the choice is stored.
class LanguageController : public QObject
{
    Q_OBJECT

public:
    explicit LanguageController(SettingsStore &settings, QObject *parent = nullptr);

    [[nodiscard]] AppLanguage language() const { return m_language; }

    // Takes the saved language, if any, without notifying: start-up calls it once
    // before anything is shown.
    void load();
    void setLanguage(AppLanguage language);

Q_SIGNALS:
    void languageChanged();

private:
    SettingsStore &m_settings;
    AppLanguage m_language = AppLanguage::enUS;
};
