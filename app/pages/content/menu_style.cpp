#include "pages/content/menu_style.h"

#include "skin/skin_provider.h"
#include "widgets/icon_font.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>

QIcon glyphIcon(char16_t glyph, const QColor& color, IconStyle style, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    IconFont::draw(painter, QRectF(0, 0, size, size), glyph, color, style);
    return QIcon(pixmap);
}

void addMenuEntry(QMenu* menu, const QIcon& icon, const QString& text, std::function<void()> action) {
    QAction* entry = menu->addAction(icon, text);
    QObject::connect(entry, &QAction::triggered, menu, [action] { action(); });
}

void styleMenu(QMenu* menu) {
    const SkinItem& skin = currentSkin();
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 6px 0; }"
                       "QMenu::item { padding: 8px 24px 8px 12px; }"
                       "QMenu::item:selected { background: %4; }"
                       "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }")
            .arg(skin.cardColor.name(QColor::HexArgb), skin.textColor.name(QColor::HexArgb),
                 colorAt(skin.borderColor, 50).name(QColor::HexArgb), skin.hoverColor.name(QColor::HexArgb)));
}
