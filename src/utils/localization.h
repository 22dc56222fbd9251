#pragma once

#include "services/language_service.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// Placeholder names and their replacements, applied in this order.
using TranslationParams = QList<QPair<QString, QString>>;

namespace AppTranslations {

// The text of key in language, else its English text, else the key itself. Each
// "{name}" of params is then replaced, in order and as plain text, by its value;
// placeholders without an entry stay as written.
[[nodiscard]] QString tr(AppLanguage language, const QString &key, const TranslationParams &params = {});

// Every key of one language with its text.
[[nodiscard]] const QHash<QString, QString> &texts(AppLanguage language);

} // namespace AppTranslations
