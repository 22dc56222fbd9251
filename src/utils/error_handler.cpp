/*
 * Maps a raw error text to a translated message by searching its lowercased form for known
 * phrases, pattern by pattern in a fixed order. A text with no match is returned unchanged, and an
 * empty text gives the "error_unknown" translation.
 */
#include "error_handler.h"

#include "utils/localization.h"

#include <QStringList>

namespace {

struct ErrorPattern
{
    QStringList phrases; // lower case; any one of them matches
    const char *key;
};

// First match wins: socket errors often carry "os error" too, so the specific
// phrases come before it.
const QList<ErrorPattern> &errorPatterns()
{
    // Built once, on first call. "rejected" and "busy" are broad phrases: any text containing them
    // maps there unless an earlier pattern matched first, e.g. "connection refused" wins over "os
    // error".
    static const QList<ErrorPattern> patterns = {
        {{QStringLiteral("connection reset by peer"), QStringLiteral("broken pipe")}, "error_connection_reset"},
        {{QStringLiteral("connection refused")}, "error_connection_refused"},
        {{QStringLiteral("network is unreachable"), QStringLiteral("host is down"),
          QStringLiteral("network_unreachable")},
         "error_network_unreachable"},
        {{QStringLiteral("timeout"), QStringLiteral("timed out")}, "error_timeout_local_network"},
        {{QStringLiteral("os error")}, "error_os_network"},
        {{QStringLiteral("rejected by the target device"), QStringLiteral("rejected")}, "error_rejected"},
        {{QStringLiteral("busy connected to another device"), QStringLiteral("busy")}, "error_busy"},
        {{QStringLiteral("error_unexpected_eof"), QStringLiteral("unexpected eof")}, "error_unexpected_eof"},
    };
    return patterns;
}

} // namespace

QString getCleanErrorMessage(AppLanguage language, const QString &error)
{
    if (error.isEmpty())
        return AppTranslations::tr(language, QStringLiteral("error_unknown"));
    const QString lowered = error.toLower();
    for (const ErrorPattern &pattern : errorPatterns()) {
        for (const QString &phrase : pattern.phrases) {
            if (lowered.contains(phrase))
                return AppTranslations::tr(language, QString::fromLatin1(pattern.key));
        }
    }
    // The unmatched text is returned in its original case, not lowercased.
    return error;
}
