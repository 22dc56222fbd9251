#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The keys the application stores.
namespace SettingsKeys {
inline const QString alwaysAcceptTransfers = QStringLiteral("always_accept_transfers");   // boolean
inline const QString hiddenReceivedFilePaths = QStringLiteral("hidden_received_file_paths"); // list of texts
inline const QString deleteAfterSend = QStringLiteral("delete_after_send");               // boolean
inline const QString selectedLanguage = QStringLiteral("selected_language");              // text
} // namespace SettingsKeys

// A typed key-value store. A read yields nothing when the key is missing or holds
// a value of another type; a write is seen by the very next read.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    [[nodiscard]] std::optional<bool> readBool(const QString &key) const;
    [[nodiscard]] std::optional<QString> readString(const QString &key) const;
    [[nodiscard]] std::optional<QStringList> readStringList(const QString &key) const;

    void writeBool(const QString &key, bool value) { write(key, QVariant(value)); }
    void writeString(const QString &key, const QString &value) { write(key, QVariant(value)); }
    void writeStringList(const QString &key, const QStringList &value) { write(key, QVariant(value)); }

protected:
    [[nodiscard]] virtual QVariant read(const QString &key) const = 0;
    virtual void write(const QString &key, const QVariant &value) = 0;
};

// Lives only as long as the process: for the command-line front end and tests.
class MemorySettingsStore final : public SettingsStore
{
protected:
    QVariant read(const QString &key) const override { return m_values.value(key); }
    void write(const QString &key, const QVariant &value) override { m_values.insert(key, value); }

private:
    QVariantMap m_values;
};

class QSettings;

// A JSON file read and written through QSettings, so booleans, texts and lists keep
// their types across restarts. A corrupt or unreadable file reads as empty.
class FileSettingsStore final : public SettingsStore
{
public:
    explicit FileSettingsStore(const QString &filePath);
    ~FileSettingsStore() override;

    // settings.json in the user's configuration folder for this application.
    [[nodiscard]] static QString defaultFilePath();

    // The application's one store on that file, shared by every part that needs it.
    [[nodiscard]] static std::shared_ptr<SettingsStore> applicationStore();

protected:
    QVariant read(const QString &key) const override;
    void write(const QString &key, const QVariant &value) override;

private:
    std::unique_ptr<QSettings> m_settings;
};
