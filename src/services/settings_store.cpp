/*
 * Keeps the application's settings in a JSON file through a QSettings format registered once by
 * jsonFormat(). readJson() turns JSON booleans, texts and text arrays into variants of exactly
 * those types, because the typed reads of SettingsStore compare the variant's type and accept no
 * conversion. FileSettingsStore owns the QSettings object, sets an unparsable file aside on
 * construction and saves after each write; applicationStore() hands out one shared instance for
 * the default path.
 */
#include "settings_store.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

namespace {

bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    // Returning true keeps QSettings from reporting a format error for a new or blank file.
    if (bytes.trimmed().isEmpty())
        return true; // a new, empty file
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // False makes QSettings report FormatError, which the FileSettingsStore constructor handles.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isBool()) {
            map.insert(it.key(), value.toBool());
        } else if (value.isString()) {
            map.insert(it.key(), value.toString());
        } else if (value.isArray()) {
            const QJsonArray array = value.toArray();
            // An empty array also passes, so it is stored as an empty text list and
            // readStringList() returns it.
            const bool allTexts = std::all_of(array.begin(), array.end(),
                                              [](const QJsonValue &item) { return item.isString(); });
            // A list with anything but texts in it is kept as a plain list, which no typed read accepts.
            map.insert(it.key(), allTexts ? QVariant(array.toVariantList()).toStringList()
                                          : QVariant(array.toVariantList()));
        } else {
            // Numbers and null end up here, and no typed read accepts them.
            map.insert(it.key(), value.toVariant());
        }
    }
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    // write() returns -1 on failure.
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    // The static local registers the format on the first call only and reuses its id afterwards.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

} // namespace

std::optional<bool> SettingsStore::readBool(const QString &key) const
{
    const QVariant value = read(key);
    // A stored text "true" is not a boolean, so it yields nothing here.
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<QString> SettingsStore::readString(const QString &key) const
{
    const QVariant value = read(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> SettingsStore::readStringList(const QString &key) const
{
    const QVariant value = read(key);
    if (value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return value.toStringList();
}

FileSettingsStore::FileSettingsStore(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, jsonFormat()))
{
    // QSettings refuses to save over a file it could not parse: set it aside and start afresh.
    if (m_settings->status() == QSettings::FormatError) {
        // QFile::rename() does not replace an existing file, so an older set-aside copy is removed
        // first.
        QFile::remove(filePath + QStringLiteral(".corrupt"));
        QFile::rename(filePath, filePath + QStringLiteral(".corrupt"));
        // The path is now free, so the new object starts empty.
        m_settings = std::make_unique<QSettings>(filePath, jsonFormat());
    }
}

FileSettingsStore::~FileSettingsStore() = default;

QString FileSettingsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.json");
}

std::shared_ptr<SettingsStore> FileSettingsStore::applicationStore()
{
    // Created on the first call and shared by every later caller.
    static const std::shared_ptr<SettingsStore> store = std::make_shared<FileSettingsStore>(defaultFilePath());
    return store;
}

QVariant FileSettingsStore::read(const QString &key) const
{
    return m_settings->value(key);
}

void FileSettingsStore::write(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    // Saves at once instead of waiting for the deferred save of QSettings.
    m_settings->sync();
}
