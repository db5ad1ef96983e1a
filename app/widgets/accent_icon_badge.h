#pragma once

#include <QWidget>

// An icon in the skin's accentColor on a round badge of accentColor at a given percentage, as
// dialogs show at their top.
class AccentIconBadge : public QWidget {
    Q_OBJECT
public:
    AccentIconBadge(char16_t glyph, int diameter, int iconSize, int fillPercent, QWidget* parent = nullptr);

    char16_t glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_glyph;
    int m_iconSize;
    int m_fillPercent;
};
