/*
 * Sets the Material style and puts the text family on a copy of the application font, so its size
 * and other attributes stay as they were.
 */
#include "shell_style.h"

#include "app_fonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QQuickStyle>

void applyShellStyle()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QFont font = QGuiApplication::font();
    font.setFamily(AppFonts::textFamily());
    QGuiApplication::setFont(font);
}
