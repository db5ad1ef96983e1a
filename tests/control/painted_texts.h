#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QImage;
class QWidget;

// Which texts a widget tree paints, where, in which colour, and how well each reads on what lies
// under it in a picture of the window. The widgets are rendered once through a recording paint
// engine, so every text counts however it is drawn: labels, buttons, field hints, rows painted by
// item delegates, menus, custom-painted chips and toasts. The pen colour of each text (its alpha
// and the painter's opacity included) is laid over the commonest colour of the window picture in
// the text's box, which is what the text lies on.
namespace TestControl {
struct PaintedText {
    QString text;
    QString widget; // class and object name of the widget that painted it
    QRect box;      // in the picture's coordinates
    QColor ink;     // as painted, opaque
    QColor under;
    double ratio = 0;
    double needed = 0; // 4.5, or 3 for large text and icon glyphs
};

// root rendered at offset within picture; texts of disabled widgets (which need not read) and
// texts hidden under something painted later are left out.
QList<PaintedText> paintedTexts(QWidget* root, const QImage& picture, QPoint offset = {});

// The texts of root that read below what they need, one line each.
QStringList unreadableTexts(QWidget* root, const QImage& picture, QPoint offset = {},
                            int* measured = nullptr);
} // namespace TestControl
