#pragma once

#include "skin/skin_provider.h"

#include <QAbstractButton>

// A capsule with a short text, coloured from two skin roles (tags: tagColor and tagTextColor).
class Pill : public QAbstractButton {
    Q_OBJECT
public:
    explicit Pill(const QString& text, QWidget* parent = nullptr, SkinRole fill = &SkinItem::tagColor,
                  SkinRole textRole = &SkinItem::tagTextColor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SkinRole m_fill;
    SkinRole m_text;
};
