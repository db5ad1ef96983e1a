/*
 * Draws a row from back to front: background, site icon, optional pin mark, name, then account.
 * The colour the texts lie on is worked out first, because the text, pin and globe colours are all
 * adjusted to it. Data comes from the model's roles, and nothing is kept between rows.
 */
#include "pages/content/record_row_delegate.h"

#include "pages/content/record_list_model.h"
#include "pages/content/site_icon_cache.h"
#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"

#include <QPainter>

namespace {
const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);
}

QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height must stay kRowHeight: RecordListView computes its scroll range from the same
    // constant. The width of 300 serves only when the option has no width yet.
    return {option.rect.width() > 0 ? option.rect.width() : 300, kRowHeight};
}

void RecordRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const SkinItem& skin = currentSkin();
    const bool selected = index.data(RecordListModel::SelectedRole).toBool();
    const QRect r = option.rect;
    // Paired with the restore at the end, so the font, pen and antialiasing set here do not leak
    // into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(r, selected ? skin.cardColor : skin.panelColor);
    // A selected row ignores the mouse, so its fill stays cardColor.
    const bool hovered = !selected && (option.state & QStyle::State_MouseOver);
    if (hovered)
        painter->fillRect(r, skin.hoverColor);
    // What the texts lie on; a skin's own colours do not read on every fill (white on light red).
    const QColor surface = Contrast::over(selected  ? skin.cardColor
                                          : hovered ? skin.hoverColor
                                                    : Qt::transparent,
                                          skin.panelColor);

    // Centred vertically: in a row 64 high the 32-pixel icon starts 16 below the top.
    const QRectF avatar(r.left() + 16, r.top() + (r.height() - 32) / 2.0, 32, 32);
    const QColor globeFill = colorAt(skin.titleColor, 10);
    // The globe lies on its own fill, which lies on the row, so its contrast is measured against
    // the blend of both. A null image makes SiteAvatar draw that globe.
    SiteAvatar::paint(*painter, avatar, index.data(RecordListModel::IconRole).value<QImage>(), globeFill,
                      Contrast::readable(colorAt(skin.titleColor, 70), Contrast::over(globeFill, surface),
                                         Contrast::kGraphic));

    int textLeft = int(avatar.right()) + 12;
    // In a row 400 wide starting at 0, text runs from 60 to 387, or to 283 when selected, which
    // leaves the buttons their room.
    const int textRight = r.right() - 12 - (selected ? kActionsWidth : 0);
    const QFont nameFont = AppTheme::font(15, QFont::Medium);
    const QFont accountFont = AppTheme::font(13);
    const int nameTop = r.top() + 12;
    const int nameHeight = QFontMetrics(nameFont).height();
    // Only the value 1 shows the pin. Its 14 pixels plus a gap of 4 push the name 18 to the right.
    if (index.data(RecordListModel::PinnedRole).toLongLong() == 1) {
        IconFont::draw(*painter, QRectF(textLeft, nameTop + (nameHeight - 14) / 2.0, 14, 14),
                       MaterialIcon::push_pin, Contrast::fixedOrReadable(kRedAccent, surface));
        textLeft += 18;
    }
    painter->setFont(nameFont);
    painter->setPen(Contrast::fixedOrReadable(skin.titleColor, surface));
    const QString name = index.data(RecordListModel::NameRole).toString();
    // In a narrow selected row the right edge can fall left of the text start, so the width is
    // held at 0 instead of going negative.
    painter->drawText(QRect(textLeft, nameTop, qMax(0, textRight - textLeft), nameHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, qMax(0, textRight - textLeft)));
    // Measured from the icon again, not from textLeft, so a pin indents the name but not the
    // account.
    const int accountLeft = int(avatar.right()) + 12;
    painter->setFont(accountFont);
    painter->setPen(Contrast::fixedOrReadable(colorAt(skin.textColor, 70), surface));
    const QString account = index.data(RecordListModel::AccountRole).toString();
    const int accountWidth = qMax(0, textRight - accountLeft);
    painter->drawText(
        QRect(accountLeft, nameTop + nameHeight + 2, accountWidth, QFontMetrics(accountFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(accountFont).elidedText(account, Qt::ElideRight, accountWidth));
    painter->restore();
}
