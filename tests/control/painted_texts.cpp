#include "control/painted_texts.h"

#include "skin/contrast.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace TestControl {
namespace {
struct DrawnText {
    QString text;
    QFont font;
    QColor pen; // alpha times the painter's opacity
    QRect box;  // device coordinates, within the widget's clip
    QPointer<QWidget> widget;
    int paintedBefore = 0; // how many widgets had been painted when it was drawn
    QPainterPath shape;    // device coordinates: the shape it is clipped to (an avatar's circle), if any
};

// Remembers the widget being painted: render() sends each widget its paint event, then paints its
// children, so the last receiver of a paint event is the one drawing.
class PaintingWidget : public QObject {
public:
    PaintingWidget() { qApp->installEventFilter(this); }
    ~PaintingWidget() override { qApp->removeEventFilter(this); }
    QWidget* current() const { return m_painted.isEmpty() ? nullptr : m_painted.last().data(); }
    // Every widget painted so far, in painting order.
    const QList<QPointer<QWidget>>& painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            m_painted.append(static_cast<QWidget*>(watched));
        return false;
    }

private:
    QList<QPointer<QWidget>> m_painted;
};

// A paint engine that draws nothing and keeps every text item with its pen, place and clip.
class TextRecorder : public QPaintEngine {
public:
    explicit TextRecorder(const PaintingWidget* painting)
        : QPaintEngine(QPaintEngine::AllFeatures), m_painting(painting) {}

    QList<DrawnText> texts;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}

    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QRectF logical(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        QRect box = state->transform().mapRect(logical).toAlignedRect();
        const QRegion clip = systemClip();
        if (!clip.isEmpty())
            box &= clip.boundingRect();
        QColor pen = state->pen().color();
        pen.setAlphaF(pen.alphaF() * state->opacity());
        QPainterPath shape;
        if (painter() && painter()->hasClipping()) {
            const QPainterPath clip = painter()->clipPath();
            // A plain rectangle clips but shapes nothing.
            if (clip.elementCount() > 5)
                shape = state->transform().map(clip);
        }
        texts.append({item.text(), item.font(), pen, box, m_painting->current(),
                      int(m_painting->painted().size()), shape});
    }

private:
    const PaintingWidget* m_painting;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(const QSize& size, const QWidget* like, const PaintingWidget* painting)
        : m_size(size), m_dpiX(like->logicalDpiX()), m_dpiY(like->logicalDpiY()), m_engine(painting) {}
    ~RecordingDevice() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    QList<DrawnText> texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / (10 * m_dpiX);
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * m_dpiY);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    mutable TextRecorder m_engine;
};

constexpr double kRounding = 0.02;

// Icon fonts place their glyphs in the private use area.
bool isIconGlyph(const QString& text) {
    for (const QChar c : text) {
        if (!c.isSpace() && (c.unicode() < 0xE000 || c.unicode() > 0xF8FF))
            return false;
    }
    return true;
}

// Large text (at least 18 pt, or 14 pt bold) reads at 3:1.
bool isLarge(const QFont& font, int dpiY) {
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpiY / 72.0;
    return pixels >= 24 || (pixels >= 18.66 && font.weight() >= QFont::Bold);
}

int distance(QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

QString describeWidget(const QWidget* widget) {
    if (!widget)
        return QStringLiteral("?");
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    if (const QWidget* parent = widget->parentWidget())
        name += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
    return name;
}
// Whether a widget painted after the text, and not part of the widget that drew it, lies over the
// middle of the text: a toast or message bar over a page, a row's buttons over the row.
bool isCovered(const DrawnText& drawn, const QList<QPointer<QWidget>>& painted, QWidget* root,
               QPoint offset) {
    if (!drawn.widget)
        return false;
    const QPoint middle = drawn.box.center();
    for (qsizetype i = drawn.paintedBefore; i < painted.size(); ++i) {
        QWidget* later = painted.at(i);
        if (!later || later == drawn.widget || drawn.widget->isAncestorOf(later) ||
            later->isAncestorOf(drawn.widget))
            continue;
        const QRect place(later->mapTo(root, QPoint()) + offset, later->size());
        if (place.contains(middle))
            return true;
    }
    return false;
}
} // namespace

QList<PaintedText> paintedTexts(QWidget* root, const QImage& picture, QPoint offset) {
    PaintingWidget painting;
    RecordingDevice device(picture.size(), root, &painting);
    root->render(&device, offset, QRegion(), QWidget::DrawChildren);
    QList<PaintedText> result;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (const DrawnText& drawn : device.texts()) {
        if (drawn.text.trimmed().isEmpty() || drawn.pen.alpha() == 0)
            continue;
        if ((drawn.widget && !drawn.widget->isEnabled()) ||
            isCovered(drawn, painting.painted(), root, offset))
            continue;
        const QRect area = drawn.box & image.rect();
        if (area.width() < 2 || area.height() < 4)
            continue;
        // What the text lies on: the commonest colour along its box's edge, where glyphs seldom
        // reach (a filled icon covers most of its box's inside).
        QHash<QRgb, int> edge;
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb pixel = line[x] | 0xFF000000u;
                ++counts[pixel];
                const bool onEdge =
                    y == area.top() || y == area.bottom() || x == area.left() || x == area.right();
                if (onEdge && (drawn.shape.isEmpty() || drawn.shape.contains(QPointF(x + 0.5, y + 0.5))))
                    ++edge[pixel];
            }
        }
        QRgb commonest = 0;
        int most = -1;
        const QHash<QRgb, int>& around = edge.isEmpty() ? counts : edge;
        for (auto it = around.cbegin(); it != around.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                commonest = it.key();
            }
        }
        PaintedText text;
        text.text = drawn.text;
        text.widget = describeWidget(drawn.widget);
        text.box = area;
        text.under = QColor::fromRgb(commonest);
        text.ink = Contrast::over(drawn.pen, text.under);
        text.ratio = Contrast::ratio(text.ink, text.under);
        text.needed = isIconGlyph(drawn.text) || isLarge(drawn.font, root->logicalDpiY()) ? Contrast::kGraphic
                                                                                          : Contrast::kText;
        // The picture holds 8-bit colours: a pair resolved to exactly the minimum may land a hair under it.
        if (text.ratio < text.needed - kRounding) {
            // Text that something painted later covers leaves no pixel of its ink in its box.
            const QRgb ink = text.ink.rgb();
            const int near = qMax(12, distance(ink, commonest) / 3);
            bool inked = false;
            for (auto it = counts.cbegin(); it != counts.cend() && !inked; ++it)
                inked = distance(it.key(), ink) <= near;
            if (!inked)
                continue;
        }
        result.append(text);
    }
    return result;
}

QStringList unreadableTexts(QWidget* root, const QImage& picture, QPoint offset, int* measured) {
    QStringList lines;
    const QList<PaintedText> texts = paintedTexts(root, picture, offset);
    if (measured)
        *measured += int(texts.size());
    for (const PaintedText& text : texts) {
        if (text.ratio >= text.needed - kRounding)
            continue;
        const QString line = QStringLiteral("\"%1\" %2:1 < %3:1 (%4 on %5, %6)")
                                 .arg(text.text)
                                 .arg(text.ratio, 0, 'f', 2)
                                 .arg(text.needed, 0, 'f', 1)
                                 .arg(text.ink.name(), text.under.name(), text.widget);
        if (!lines.contains(line))
            lines << line;
    }
    return lines;
}
} // namespace TestControl
