#pragma once
// The fence page's side panel: the project's sections to stand up, the units of the scene
// (hide, see-through, "Show … again" for hidden units no longer in the scene) and the view
// (vertical exaggeration, pulling units apart, the cut above a level, ground, water and
// every hole). Every control changes the page through `FencePageState::change`. The panel
// keeps nothing of its own: `refresh` lays it out again when the rows it lists change and
// otherwise sets its controls' values in place, so a slider being dragged stays put.

#include "app/data/rows_on_device.h"

#include <QScrollArea>
#include <QToolButton>
#include <QString>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace drelk {

class FencePageState;
class Reference;

// The pattern's name of the code, else the key with "_" as blanks.
QString fenceLegendName(const QString& key, const Reference* reference);
// "Code · Name" of the project's geology unit of that code (the code alone without a
// name), else the legend name.
QString fenceUnitName(const QString& key, const ProjectOnDevice* project, const Reference* reference);

// A heading of the side panels of the 3D views: 11.5 bold in the muted colour.
QLabel* fencePanelHeading(const QWidget* context, const QString& text);

// The see-through and hide buttons of a unit: a drop (filled while see-through) and an eye
// (crossed out while hidden), drawn in the ink colour.
class FenceUnitButton : public QToolButton {
public:
    enum class Shape { drop, eye };

    FenceUnitButton(Shape shape, bool on, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
    bool on_;
};

// A label, a value text at the right and a continuous slider under them.
class FenceSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int steps = 1000;

    FenceSlider(const QString& label, QWidget* parent = nullptr);
    // The range, the thumb at the value clamped into it, and the text; sends nothing.
    void set(double value, double minimum, double maximum, const QString& text);
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return value_; }
    // The value where the thumb sits.
    double value() const;

signals:
    void moved(double value);

private:
    QLabel* label_;
    QLabel* value_;
    QSlider* slider_;
    double minimum_ = 0;
    double maximum_ = 1;
};

class FencePanel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int panelWidth = 260;
    static inline const QString noSections = QStringLiteral("This project has no sections yet. Draw one first.");

    explicit FencePanel(FencePageState& state, QWidget* parent = nullptr);

    // Follows the state: laid out again when its rows change, values set otherwise.
    void refresh();

    QCheckBox* sectionBox(const QString& uuid) const;
    FenceSlider* exaggerationSlider() const { return exaggeration_; }
    FenceSlider* explodeSlider() const { return explode_; }
    // Null while no cut is set or the scene is flat.
    FenceSlider* cutSlider() const { return cut_; }
    QCheckBox* cutSwitch() const { return cutSwitch_; }
    QCheckBox* groundBox() const { return ground_; }
    QCheckBox* waterBox() const { return water_; }
    QCheckBox* allHolesBox() const { return allHoles_; }
    // How many times the rows were laid out.
    int layouts() const { return layouts_; }

private:
    void build();
    void setValues();
    QString structureKey() const;
    // The RLs of the scene's lowest and highest points.
    std::pair<double, double> levels() const;

    FencePageState& state_;
    QWidget* body_ = nullptr;
    QString key_;
    int layouts_ = 0;
    FenceSlider* exaggeration_ = nullptr;
    FenceSlider* explode_ = nullptr;
    FenceSlider* cut_ = nullptr;
    QCheckBox* cutSwitch_ = nullptr;
    QCheckBox* ground_ = nullptr;
    QCheckBox* water_ = nullptr;
    QCheckBox* allHoles_ = nullptr;
};

} // namespace drelk
