/*
 * Draws the three panels that lie over the site map and turns hole and band data into their texts.
 * The page pushes new content through setTexts and the two show methods, and each panel compares
 * or stores it, fills its labels and sizes itself. Where the panels stand on the canvas is left to
 * the page, which must place the card again after its content changes. Clicks on the card's
 * buttons go back to the page through its two callbacks, with the uuid of the hole last shown.
 */
#include "app/desktop/sitemap/site_map_overlays.h"

#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

namespace {

// A missing value gives the dash alone, without the unit: 12.3 with " m" reads "12.30 m", no value
// reads "—".
QString withDecimals(const std::optional<double>& value, const QString& unit = {})
{
    return value ? QString::number(*value, 'f', 2) + unit : QStringLiteral("—");
}

// The label is made without a parent and belongs to nobody until a layout takes it in. The context
// only supplies the theme's font and muted colour.
QLabel* mutedLabel(QWidget* context, double size = 11.5)
{
    auto* label = new QLabel;
    label->setFont(kit::themeFont(context, size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kit::themeMuted(context));
    label->setPalette(palette);
    return label;
}

void paintPanel(QWidget* panel, const QColor& fill)
{
    QPainter painter(panel);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kit::themeLine(panel), 1));
    painter.setBrush(fill);
    // The half pixel inset puts the centre of the 1 px pen on pixel centres, so the outline stays
    // sharp and inside the widget: a panel 240 wide is outlined from 0.5 to 239.5.
    painter.drawRoundedRect(QRectF(panel->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace

StatusStrip::StatusStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("siteMapStatus"));
    setFixedHeight(height);
    // Clicks and drags over the strip go through to the canvas beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusStrip::setTexts(QString status, QString note)
{
    // The page sends its texts on hover, pan and zoom too, so equal texts must not cost a repaint.
    if (status == status_ && note == note_)
        return;
    status_ = std::move(status);
    note_ = std::move(note);
    update();
}

QString StatusStrip::text() const
{
    if (note_.isEmpty())
        return status_;
    return status_.isEmpty() ? note_ : status_ + QStringLiteral("   ·   ") + note_;
}

void StatusStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor chrome = kit::officeChrome(this);
    chrome.setAlphaF(0.92);
    painter.fillRect(rect(), chrome);
    painter.setFont(kit::themeFont(this, 11.5));
    painter.setPen(kit::themeMuted(this));
    // The same box limits both the drawing and the cut, so the ellipsis falls 10 px short of the
    // right edge.
    const QRect box = rect().adjusted(10, 0, -10, 0);
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
}

BandLegend::BandLegend(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bandLegend"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(10, 8, 10, 8);
    column_->setSpacing(3);
    // The layout holds the panel at its size hint, so it grows and shrinks with its rows and needs
    // no resizing from outside.
    column_->setSizeConstraint(QLayout::SetFixedSize);
    title_ = new QLabel;
    title_->setFont(kit::themeFont(this, 11.5, 600));
    title_->setWordWrap(true);
    title_->setMaximumWidth(220);
    column_->addWidget(title_);
    hide();
}

// This overload hides QWidget::show, so the plain widget call has to be written with its class
// name in here.
void BandLegend::show(const std::vector<Band>& bands, const QString& title)
{
    const auto same = [](const Band& a, const Band& b) {
        return a.index == b.index && a.count == b.count && a.lower == b.lower && a.upper == b.upper;
    };
    // The page calls this on each redraw; with the same bands and title the rows are kept instead
    // of being made again. Empty bands must go past this test to reach the hiding below.
    if (!bands.empty() && title == title_->text() && std::equal(bands.begin(), bands.end(), bands_.begin(), bands_.end(), same)) {
        QWidget::show();
        return;
    }
    bands_ = bands;
    // Item 0 is the title and stays. A layout item taken out belongs to the caller and does not
    // own its widget, so both are deleted.
    while (column_->count() > 1) {
        QLayoutItem* item = column_->takeAt(1);
        delete item->widget();
        delete item;
    }
    if (bands.empty()) {
        hide();
        return;
    }
    title_->setText(title);
    for (const Band& band : bands) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* swatch = new QLabel;
        swatch->setFixedSize(14, 10);
        QColor colour = bandColour(band.index, band.count);
        colour.setAlphaF(0.6);
        swatch->setStyleSheet(QStringLiteral("background: %1;").arg(kit::cssColour(colour)));
        line->addWidget(swatch);
        auto* text = new QLabel(QString::number(band.lower, 'f', 2) + QStringLiteral(" – ")
                                + QString::number(band.upper, 'f', 2));
        text->setFont(kit::themeFont(this, 11.5));
        line->addWidget(text);
        line->addStretch();
        column_->addWidget(row);
        // A layout leaves hidden widgets out of its size, so the row is shown before adjustSize
        // measures the panel.
        row->show();
    }
    QWidget::show();
    adjustSize();
    raise();
}

// Built from the stored bands rather than the labels, so the number format here has to match the
// one in show.
QStringList BandLegend::rows() const
{
    QStringList rows;
    for (const Band& band : bands_)
        rows << QString::number(band.lower, 'f', 2) + QStringLiteral(" – ") + QString::number(band.upper, 'f', 2);
    return rows;
}

void BandLegend::paintEvent(QPaintEvent*)
{
    QColor fill = kit::themeSurface(this);
    fill.setAlphaF(0.92);
    paintPanel(this, fill);
}

HoleCard::HoleCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("holeCard"));
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(3);
    identifier_ = new QLabel;
    identifier_->setFont(kit::themeFont(this, 14, 700));
    kind_ = mutedLabel(this);
    depth_ = new QLabel;
    depth_->setFont(kit::themeFont(this, 13));
    position_ = mutedLabel(this);
    value_ = mutedLabel(this);
    for (QLabel* label : {identifier_, kind_, depth_, position_, value_})
        column->addWidget(label);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    details_ = new QPushButton(QStringLiteral("Details"));
    logSheet_ = new QPushButton(QStringLiteral("Log sheet"));
    for (QPushButton* button : {details_, logSheet_}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    // The callback and the uuid are read at the click, so this one connection serves whichever
    // hole the card shows by then.
    connect(details_, &QPushButton::clicked, this, [this] {
        if (onDetails)
            onDetails(uuid_);
    });
    connect(logSheet_, &QPushButton::clicked, this, [this] {
        if (onLogSheet)
            onLogSheet(uuid_);
    });
    hide();
}

void HoleCard::show(const SiteHole& hole, ContourSubject subject, const std::optional<QString>& legend)
{
    uuid_ = hole.uuid;
    identifier_->setText(hole.identifier);
    // QString::replace edits in place, so copies are taken to leave the hole as it is; a type
    // "a_b" reads "a b".
    QString type = hole.locationType, status = hole.status;
    kind_->setText(type.replace(QLatin1Char('_'), QLatin1Char(' ')) + QStringLiteral(" · ")
                   + status.replace(QLatin1Char('_'), QLatin1Char(' ')));
    depth_->setText(QStringLiteral("Depth ") + withDecimals(hole.finalDepth, QStringLiteral(" m"))
                    + QStringLiteral(" · RL ") + withDecimals(hole.groundLevel, QStringLiteral(" m")));
    // Without a position the label keeps its old text but is hidden, which also keeps it out of
    // lines().
    position_->setVisible(hole.position.has_value());
    if (hole.position)
        position_->setText(QStringLiteral("E ") + QString::number(hole.position->x(), 'f', 2) + QStringLiteral(" · N ")
                           + QString::number(hole.position->y(), 'f', 2));
    // The ground level already stands beside the depth: its line would say it twice.
    value_->setVisible(subject != ContourSubject::none && subject != ContourSubject::groundLevel);
    value_->setText(contourSubjectLabel(subject) + QStringLiteral(": ") + withDecimals(hole.value(subject, legend)));
    adjustSize();
    QWidget::show();
    raise();
}

QStringList HoleCard::lines() const
{
    QStringList lines;
    // isHidden tells whether the label itself was hidden, so the answer holds even while the card
    // or its window is not on screen; isVisible would then be false for each label.
    for (const QLabel* label : {identifier_, kind_, depth_, position_, value_})
        if (!label->isHidden())
            lines << label->text();
    return lines;
}

void HoleCard::paintEvent(QPaintEvent*) { paintPanel(this, kit::themeSurface(this)); }

} // namespace drelk
