#pragma once

#include <QWidget>

// A small card over its host that counts the rows of a long operation ("正在导入: 1200 条"), in the
// skin's cardColor with titleColor text. Its accessible name is its text. One per host.
class ProgressCount : public QWidget {
    Q_OBJECT
public:
    // The host's indicator, made on first use.
    static ProgressCount* of(QWidget* host);

    void start(const QString& label);
    void setCount(int count);
    void finish();
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ProgressCount(QWidget* host);
    void place();

    QString m_label;
    int m_count = 0;
    int m_running = 0; // operations using the indicator at once
};
