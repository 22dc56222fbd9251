/*
 * Looks up each interface font family once and uses the platform's general font instead when that
 * family is not installed.
 */
#include "app_fonts.h"

#include <QFontDatabase>

namespace {

QString familyOrDefault(const QString &family)
{
    if (QFontDatabase::hasFamily(family))
        return family;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

} // namespace

QString AppFonts::textFamily()
{
    // A function-local static, so the font database is queried on the first call only and later
    // calls return the stored name.
    static const QString family = familyOrDefault(QStringLiteral("Inter"));
    return family;
}

QString AppFonts::titleFamily()
{
    static const QString family = familyOrDefault(QStringLiteral("Outfit"));
    return family;
}
