#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A turning arc in the skin's accent colour, shown while something loads. It turns only while
// visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int diameter = 36);

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    bool isTurning() const { return m_animation.state() == QAbstractAnimation::Running; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    QVariantAnimation m_animation;
};
