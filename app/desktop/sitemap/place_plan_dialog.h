#pragma once
// Placing a site plan on the project grid by two points: the user clicks two points on
// the picture whose positions are known and types their eastings and northings, or takes
// them from holes that have a position. The dialog gives back the two anchors.
//
// The picture shown may be a smaller copy of the plan's frame (a plan received from
// another computer is sent shrunk), so clicks are read in the picture's pixels and
// carried to the frame's pixels, and existing anchors back, by frame size over picture
// size.

#include "app/sitemap/plan/site_plan.h"
#include "app/sitemap/site_hole.h"

#include <QCoroTask>
#include <QImage>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kit {
class OfficeDialog;
}

namespace drelk {

// The picture, fitted whole into the panel, zoomed up to 12 times by the wheel and panned
// by dragging; a click (a press and release without a drag) gives a picture pixel.
class PlanPicture : public QWidget {
    Q_OBJECT
public:
    explicit PlanPicture(QImage image, QWidget* parent = nullptr);

    void setMarks(const std::array<std::optional<QPointF>, 2>& marks);
    // The panel point of a picture pixel, and back.
    QPointF toPanel(QPointF pixel) const;
    QPointF toPixel(QPointF panel) const;
    double zoom() const { return zoom_; }

signals:
    void clicked(QPointF pixel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double scale() const;
    QPointF origin() const;

    QImage image_;
    std::array<std::optional<QPointF>, 2> marks_;
    double zoom_ = 1;
    QPointF pan_;
    std::optional<QPointF> pressedAt_;
    QPointF lastAt_;
    bool dragging_ = false;
};

class PlacePlanView : public QWidget {
    Q_OBJECT
public:
    static inline const QString notReady = QStringLiteral("Two points, clicked and positioned, are needed.");

    PlacePlanView(kit::OfficeDialog& dialog, std::vector<SiteHole> holes, QImage image, SitePlan plan);

    PlanPicture* picture() const { return picture_; }
    QRadioButton* pointButton(int i) const { return points_[i].button; }
    QLabel* pointState(int i) const { return points_[i].state; }
    QLineEdit* eastingField(int i) const { return points_[i].easting; }
    QLineEdit* northingField(int i) const { return points_[i].northing; }
    // Null when no hole has a position.
    QComboBox* holeList(int i) const { return points_[i].holes; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* placeButton() const { return place_; }
    QPushButton* cancelButton() const { return cancel_; }

    int active() const { return active_; }
    // In picture pixels.
    const std::optional<QPointF>& pixel(int i) const { return points_[i].pixel; }
    bool ready() const;
    // The anchors as the plan's frame reads them.
    std::vector<PlanAnchor> anchors() const;

private:
    struct Point {
        std::optional<QPointF> pixel;
        QRadioButton* button = nullptr;
        QLabel* state = nullptr;
        QLineEdit* easting = nullptr;
        QLineEdit* northing = nullptr;
        QComboBox* holes = nullptr;
    };
    std::optional<QPointF> gridOf(int i) const;
    void clickedAt(QPointF pixel);
    void setActive(int i);
    void refresh();

    kit::OfficeDialog& dialog_;
    std::vector<SiteHole> placed_;
    QSizeF toFrame_{1, 1}; // frame pixels per picture pixel
    std::array<Point, 2> points_;
    int active_ = 0;
    PlanPicture* picture_;
    QLabel* status_;
    QPushButton* place_;
    QPushButton* cancel_;
};

// The two anchors, point 1 then point 2, or none when cancelled or dismissed.
QCoro::Task<std::optional<std::vector<PlanAnchor>>> showPlacePlanDialog(QWidget* context, std::vector<SiteHole> holes,
                                                                        QImage image, SitePlan plan);

} // namespace drelk
