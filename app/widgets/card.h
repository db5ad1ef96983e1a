#pragma once

#include "skin/skin_provider.h"

#include <QFrame>

// A rounded surface in the current skin: fill from a colour role (cardColor unless told otherwise)
// and a border of borderColor at a given percentage.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

    void setRadius(qreal radius);
    void setFillRole(SkinRole role);
    SkinRole fillRole() const { return m_fillRole; }
    void setBorderPercent(int percent); // 0: no border

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius = 12;
    SkinRole m_fillRole = &SkinItem::cardColor;
    int m_borderPercent = 50;
};
