/*
 * Lets the user tie a plan picture to the project grid by two points. PlanPicture derives one
 * scale and one origin from panel size, zoom and pan, and painting, clicking and wheel zooming all
 * go through them. A click reaches PlacePlanView as a picture pixel and is stored for the active
 * point, while the coordinates stay in the line edits and are parsed when needed. After a change
 * refresh() brings the marks, labels and Place button into line with that state. Existing anchors
 * are converted from frame to picture pixels on the way in, and anchors() converts back on the way
 * out.
 */
#include "app/desktop/sitemap/place_plan_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace drelk {

namespace {

constexpr int planDialogWidth = 980;
constexpr int dialogHeight = 680;
constexpr int sideWidth = 300;
constexpr double maxZoom = 12;
const QColor markColour(0xFFD32F2F);

// The text has a decimal point and no digit grouping, so number() can read it back: 1234.5 becomes
// "1234.500".
QString three(double value) { return QString::number(value, 'f', 3); }

std::optional<double> number(const QLineEdit* field)
{
    bool ok = false;
    const double value = field->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

} // namespace

PlanPicture::PlanPicture(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image))
{
    setObjectName(QStringLiteral("planPicture"));
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_StyledBackground);
}

void PlanPicture::setMarks(const std::array<std::optional<QPointF>, 2>& marks)
{
    marks_ = marks;
    update();
}

// The smaller fit ratio keeps the whole picture inside the panel at zoom 1. A 1200 by 800 picture
// in a 600 by 500 panel has ratios 0.5 and 0.625, so it is shown at 0.5, and at 1.0 with zoom 2.
// The early return avoids dividing by the zero size of a null image.
double PlanPicture::scale() const
{
    if (image_.isNull() || image_.width() <= 0 || image_.height() <= 0)
        return 1;
    return std::min(width() / double(image_.width()), height() / double(image_.height())) * zoom_;
}

// Centres the scaled picture, then adds the pan. In the same example at zoom 1 the picture covers
// 600 by 400, which leaves 100 rows free and puts the origin at (0, 50).
QPointF PlanPicture::origin() const
{
    const double s = scale();
    return QPointF((width() - image_.width() * s) / 2, (height() - image_.height() * s) / 2) + pan_;
}

QPointF PlanPicture::toPanel(QPointF pixel) const { return origin() + pixel * scale(); }

// Must stay the exact inverse of toPanel(): with origin (0, 50) and scale 0.5, panel point (300,
// 250) is pixel (600, 400).
QPointF PlanPicture::toPixel(QPointF panel) const { return (panel - origin()) / scale(); }

void PlanPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kit::officeChrome(this));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = scale();
    painter.drawImage(QRectF(origin(), QSizeF(image_.size()) * s), image_);
    painter.setPen(QPen(markColour, 2));
    QFont font = kit::themeFont(this, 13, 700);
    painter.setFont(font);
    // The marks are stored in picture pixels but drawn in panel units, so they follow the picture
    // while their size stays the same at every zoom.
    for (int i = 0; i < 2; ++i) {
        if (!marks_[i])
            continue;
        const QPointF at = toPanel(*marks_[i]);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, 8, 8);
        painter.drawLine(at - QPointF(12, 0), at + QPointF(12, 0));
        painter.drawLine(at - QPointF(0, 12), at + QPointF(0, 12));
        // drawText takes the baseline, so adding the ascent puts the top of the number 22 above
        // the mark's centre.
        painter.drawText(at + QPointF(10, -22 + painter.fontMetrics().ascent()), QString::number(i + 1));
    }
}

// Any button starts a press and can drag the picture; the left button is asked for only on
// release, where a click is decided.
void PlanPicture::mousePressEvent(QMouseEvent* event)
{
    pressedAt_ = event->position();
    lastAt_ = event->position();
    dragging_ = false;
}

void PlanPicture::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressedAt_)
        return;
    const QPointF moved = event->position() - *pressedAt_;
    // Once the drag distance is reached the press stays a drag, even if the pointer comes back to
    // where it started.
    if (!dragging_ && std::hypot(moved.x(), moved.y()) >= QApplication::startDragDistance())
        dragging_ = true;
    if (dragging_) {
        // lastAt_ still holds the press point at the first drag step, so the movement made before
        // the threshold is included in the pan.
        pan_ += event->position() - lastAt_;
        lastAt_ = event->position();
        update();
    }
}

void PlanPicture::mouseReleaseEvent(QMouseEvent* event)
{
    // Has to be worked out before the press state below is cleared.
    const bool click = pressedAt_ && !dragging_ && event->button() == Qt::LeftButton;
    pressedAt_.reset();
    dragging_ = false;
    if (click)
        emit clicked(toPixel(event->position()));
}

void PlanPicture::wheelEvent(QWheelEvent* event)
{
    const QPointF at = event->position();
    // Read before zoom_ changes, because toPixel() uses the current scale and origin.
    const QPointF pixel = toPixel(at);
    const double steps = event->angleDelta().y() / 120.0;
    // A wheel notch is 120 units, so one notch zooms by 1.25 and three by about 1.95. When the
    // clamp leaves the zoom as it was, the pan correction below comes to zero.
    zoom_ = std::clamp(zoom_ * std::pow(1.25, steps), 1.0, maxZoom);
    // The pixel under the pointer stays under it.
    pan_ += at - toPanel(pixel);
    update();
    event->accept();
}

PlacePlanView::PlacePlanView(kit::OfficeDialog& dialog, std::vector<SiteHole> holes, QImage image, SitePlan plan)
    : dialog_(dialog)
{
    // Holes without a position are dropped here, so the later dereference of a placed hole's
    // position is valid and the rows of the hole lists match the indexes of placed_.
    for (SiteHole& hole : holes)
        if (hole.position)
            placed_.push_back(std::move(hole));
    // A frame 4000 wide shown as a picture 1000 wide gives a factor of 4. If any size is zero the
    // factor stays 1, which keeps the division of the anchors below defined. This must come before
    // the image is moved into the picture widget.
    if (image.width() > 0 && image.height() > 0 && plan.width > 0 && plan.height > 0)
        toFrame_ = QSizeF(plan.width / double(image.width()), plan.height / double(image.height()));

    setFixedSize(planDialogWidth - 48, dialogHeight - 36);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Place ") + plan.name);
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(14);
    column->addLayout(middle, 1);
    picture_ = new PlanPicture(std::move(image));
    middle->addWidget(picture_, 1);
    connect(picture_, &PlanPicture::clicked, this, [this](QPointF pixel) { clickedAt(pixel); });

    auto* scroll = new QScrollArea;
    scroll->setFixedWidth(sideWidth);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* side = new QWidget;
    scroll->setWidget(side);
    middle->addWidget(scroll);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 8, 0);
    sideColumn->setSpacing(8);
    auto* help = new QLabel(QStringLiteral(
        "Click a point on the drawing whose position you know (a hole, a survey mark, a building corner), then give its "
        "easting and northing. Then the second point, far from the first."));
    help->setProperty("officeRole", "helper");
    help->setWordWrap(true);
    sideColumn->addWidget(help);

    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        Point& point = points_[i];
        // Old anchors are used only as a complete pair; otherwise both points start without a
        // pixel and with empty fields.
        if (i < int(plan.anchors.size()) && plan.anchors.size() == 2) {
            const PlanAnchor& anchor = plan.anchors[i];
            point.pixel = QPointF(anchor.pixel.x() / toFrame_.width(), anchor.pixel.y() / toFrame_.height());
        }
        auto* row = new QHBoxLayout;
        point.button = new QRadioButton(QStringLiteral("Point ") + QString::number(i + 1));
        point.button->setFont(kit::themeFont(this, 13, 600));
        group->addButton(point.button, i);
        row->addWidget(point.button);
        point.state = new QLabel;
        point.state->setProperty("officeRole", "helper");
        row->addWidget(point.state, 1);
        sideColumn->addLayout(row);
        connect(point.button, &QRadioButton::clicked, this, [this, i] { setActive(i); });

        auto* fields = new QHBoxLayout;
        for (auto [field, label] : {std::pair{&point.easting, QStringLiteral("Easting")},
                                    std::pair{&point.northing, QStringLiteral("Northing")}}) {
            auto* box = new QVBoxLayout;
            box->setSpacing(2);
            auto* caption = new QLabel(label);
            caption->setProperty("officeRole", "fieldLabel");
            box->addWidget(caption);
            *field = new QLineEdit;
            (*field)->setObjectName(label.toLower() + QString::number(i + 1));
            box->addWidget(*field);
            fields->addLayout(box);
            // textEdited fires for typing but not for setText(), so code that fills the fields
            // itself has to call refresh().
            connect(*field, &QLineEdit::textEdited, this, [this] { refresh(); });
        }
        if (plan.anchors.size() == 2) {
            point.easting->setText(three(plan.anchors[i].grid.x()));
            point.northing->setText(three(plan.anchors[i].grid.y()));
        }
        sideColumn->addLayout(fields);
        if (!placed_.empty()) {
            point.holes = new QComboBox;
            point.holes->setPlaceholderText(QStringLiteral("…or it is a hole"));
            for (const SiteHole& hole : placed_)
                point.holes->addItem(hole.identifier);
            // No row is selected, so the placeholder shows. The handler below returns to this
            // state after copying the coordinates, since the list is a way to fill the fields and
            // not a stored choice.
            point.holes->setCurrentIndex(-1);
            sideColumn->addWidget(point.holes);
            connect(point.holes, &QComboBox::activated, this, [this, i](int index) {
                if (index < 0 || index >= int(placed_.size()))
                    return;
                const QPointF at = *placed_[index].position;
                points_[i].easting->setText(three(at.x()));
                points_[i].northing->setText(three(at.y()));
                points_[i].holes->setCurrentIndex(-1);
                refresh();
            });
        }
        sideColumn->addSpacing(6);
    }
    sideColumn->addStretch();

    auto* bottom = new QHBoxLayout;
    status_ = new QLabel;
    status_->setProperty("officeRole", "helper");
    bottom->addWidget(status_, 1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    place_ = new QPushButton(QStringLiteral("Place"));
    place_->setProperty("officeRole", "primary");
    place_->setDefault(true);
    bottom->addWidget(cancel_);
    bottom->addWidget(place_);
    column->addLayout(bottom);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(place_, &QPushButton::clicked, this, [this] {
        if (ready())
            dialog_.closeWith(anchors());
    });
    // Comes last because refresh(), called from here, uses the picture, both points' widgets, the
    // status label and the Place button.
    setActive(0);
}

std::optional<QPointF> PlacePlanView::gridOf(int i) const
{
    const std::optional<double> easting = number(points_[i].easting);
    const std::optional<double> northing = number(points_[i].northing);
    if (!easting || !northing)
        return std::nullopt;
    return QPointF(*easting, *northing);
}

// Needs a pixel and a readable easting and northing for both points, and more than 10 picture
// pixels between them. Points 6 across and 8 down apart measure exactly 10 and are refused.
bool PlacePlanView::ready() const
{
    if (!points_[0].pixel || !points_[1].pixel || !gridOf(0) || !gridOf(1))
        return false;
    const QPointF apart = *points_[1].pixel - *points_[0].pixel;
    return std::hypot(apart.x(), apart.y()) > 10;
}

std::vector<PlanAnchor> PlacePlanView::anchors() const
{
    std::vector<PlanAnchor> anchors;
    for (int i = 0; i < 2; ++i) {
        // The fallbacks keep this callable at any time, but a missing value then reads as (0, 0),
        // so check ready() before using the result.
        const QPointF pixel = points_[i].pixel.value_or(QPointF());
        anchors.push_back({.pixel = QPointF(pixel.x() * toFrame_.width(), pixel.y() * toFrame_.height()),
                           .grid = gridOf(i).value_or(QPointF())});
    }
    return anchors;
}

void PlacePlanView::clickedAt(QPointF pixel)
{
    points_[active_].pixel = pixel;
    // Only the first click on point 1 moves on to point 2. When point 2 already has a pixel, point
    // 1 stays active and further clicks correct it.
    if (active_ == 0 && !points_[1].pixel)
        setActive(1);
    else
        refresh();
}

void PlacePlanView::setActive(int i)
{
    active_ = i;
    // setChecked() does not emit clicked, so this does not call setActive() again.
    points_[i].button->setChecked(true);
    refresh();
}

void PlacePlanView::refresh()
{
    for (Point& point : points_)
        point.state->setText(point.pixel ? QStringLiteral("clicked") : QStringLiteral("not clicked yet"));
    picture_->setMarks({points_[0].pixel, points_[1].pixel});
    const bool isReady = ready();
    status_->setText(isReady ? QString() : notReady);
    place_->setEnabled(isReady);
}

QCoro::Task<std::optional<std::vector<PlanAnchor>>> showPlacePlanDialog(QWidget* context, std::vector<SiteHole> holes,
                                                                        QImage image, SitePlan plan)
{
    auto showing = showDesktopDialog<std::vector<PlanAnchor>>(
        context, [holes = std::move(holes), image = std::move(image), plan = std::move(plan)](kit::OfficeDialog& dialog) {
            // The captures are const in this lambda, so the view gets its own copies through its
            // by-value parameters.
            return new PlacePlanView(dialog, holes, image, plan);
        });
    co_return co_await std::move(showing);
}

} // namespace drelk
