#pragma once

#include <QWidget>

// The circular site icon of one address, from the shared icon cache.
class SiteAvatarView : public QWidget {
    Q_OBJECT
public:
    explicit SiteAvatarView(int diameter, QWidget* parent = nullptr);
    void setUrl(const QString& url);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_host;
};
