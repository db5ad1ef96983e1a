#pragma once

#include <QColor>
#include <QWidget>

// A thin bar filled to score/100 of its width in one colour, on a transparent track.
class StrengthBar : public QWidget {
    Q_OBJECT
public:
    explicit StrengthBar(QWidget* parent = nullptr);

    void setScore(int score, const QColor& color);
    int score() const { return m_score; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_score = 0;
    QColor m_color;
};
