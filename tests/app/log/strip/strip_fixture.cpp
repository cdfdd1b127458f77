/*
 * Paints a StripPainter off screen in two ways and reads back what it drew. One path paints into a
 * QImage, whose pixels the readers sort into ink, white and accent by channel limits. The other
 * paints on a device whose engine records the text runs and drops the shapes. Both set the same
 * font and take the strip's height from sizeFor, so for a whole width the places of texts and
 * pixels can be compared.
 */
#include "strip_fixture.h"

#include <QDir>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <cmath>

namespace drelk::test {

namespace {

QFont testFont()
{
    QFont font(QStringLiteral("Noto Sans"));
    font.setPointSizeF(9);
    return font;
}

// A paint engine that keeps only the texts drawn, each with its place and colour.
class TextEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating missing ones, so the transform arrives
    // as state and has to be applied in drawTextItem.
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        // State comes as changes: a field is read when its flag is dirty, and the last values hold
        // for the texts that follow.
        if (state.state() & DirtyTransform)
            transform_ = state.transform();
        if (state.state() & DirtyPen)
            colour_ = state.pen().color();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // The place is mapped but the width is not, so a turned text still reports its unturned
        // length.
        texts.push_back({item.text(), transform_.map(p), item.width(), colour_});
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<DrawnText> texts;

private:
    QTransform transform_;
    QColor colour_;
};

class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    std::vector<DrawnText>& texts() { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // 25.4 mm an inch at 96 dots, in whole numbers: 700 pixels give 185 mm.
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize size_;
    mutable TextEngine engine_;
};

QSize sizeFor(const StripPainter& painter, double width)
{
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(StripPainter::heightFor(painter.data(), painter.scale()))));
}

// Floor keeps -0.5 outside the image, where a cast would make it 0. Points outside read as white,
// so the ink and accent readers answer false there and blankAt true.
QRgb pixel(const QImage& image, double x, double y)
{
    const int px = static_cast<int>(std::floor(x));
    const int py = static_cast<int>(std::floor(y));
    if (px < 0 || py < 0 || px >= image.width() || py >= image.height())
        return qRgb(255, 255, 255);
    return image.pixel(px, py);
}

// Grey and not too light. Half-covered black, about 128 in each channel, passes; the green line
// colour fails because its channels lie 170 apart, blue and red because their brightest is 255.
// Alpha is ignored, so the painter has to cover the transparent image.
bool inkPixel(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return std::max({r, g, b}) < 215 && std::max({r, g, b}) - std::min({r, g, b}) < 40;
}

} // namespace

StripColours testColours()
{
    return {.surface = QColor(255, 255, 255),
            .ink = QColor(0, 0, 0),
            .muted = QColor(0, 0, 255),
            .line = QColor(0, 170, 0),
            .accent = QColor(255, 0, 0)};
}

QImage paintStrip(const StripPainter& painter, double width, double pixelRatio)
{
    const QSize logical = sizeFor(painter, width);
    QImage image(logical * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(testFont());
    painter.paint(p, QSizeF(width, logical.height()));
    p.end();
    return image;
}

std::vector<DrawnText> stripTexts(const StripPainter& painter, QSizeF size)
{
    TextDevice device(size.toSize());
    QPainter p(&device);
    p.setFont(testFont());
    painter.paint(p, size);
    p.end();
    return device.texts();
}

std::vector<DrawnText> stripTexts(const StripPainter& painter, double width)
{
    return stripTexts(painter, QSizeF(sizeFor(painter, width)));
}

std::vector<DrawnText> textsEqual(const std::vector<DrawnText>& texts, const QString& text)
{
    std::vector<DrawnText> out;
    for (const auto& t : texts)
        if (t.text == text)
            out.push_back(t);
    return out;
}

bool hasText(const std::vector<DrawnText>& texts, const QString& text)
{
    return !textsEqual(texts, text).empty();
}

bool inkAt(const QImage& image, double x, double y)
{
    return inkPixel(pixel(image, x, y)) || inkPixel(pixel(image, x, y - 1));
}

bool blankAt(const QImage& image, double x, double y)
{
    const QRgb c = pixel(image, x, y);
    return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
}

// Red blended half with white, (255, 128, 128), is too pale to pass: cover has to exceed about 57
// percent.
bool accentAt(const QImage& image, double x, double y)
{
    const QRgb c = pixel(image, x, y);
    return qRed(c) > 200 && qGreen(c) < 110 && qBlue(c) < 110;
}

bool accentTintAt(const QImage& image, double x, double y)
{
    const QRgb c = pixel(image, x, y);
    return qRed(c) > 240 && qGreen(c) > 140 && qGreen(c) < 235 && std::abs(qGreen(c) - qBlue(c)) < 12;
}

bool saveArtefact(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(DRELK_ARTEFACTS "/strip");
    QDir().mkpath(folder);
    return image.save(folder + QLatin1Char('/') + name);
}

} // namespace drelk::test
