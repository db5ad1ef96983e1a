#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QPainter;

#include <optional>

// The circular site icon of an address: the globe while its lookup runs or when there is no
// decodable icon, the icon on white otherwise.
class FaviconAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 32;

    explicit FaviconAvatar(const QString& url, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool showsImage() const { return !m_image.isNull(); }
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

Q_SIGNALS:
    // The lookup has ended and the view shows its final content.
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<void> load(QPointer<FaviconAvatar> self, QString url);
    void showFile(const std::optional<QString>& file);
    void drawGlobe(QPainter& painter, const QRectF& rect) const;

    bool m_loading = true;
    QImage m_image;
};
