#pragma once
// The side panel of the 3D site page: the layers top to bottom (shown or not, solid or
// see-through), what else is drawn, the imported surfaces, the colouring, the surfaces'
// interpolation and detail, the vertical exaggeration, the explode, the cut, the slice
// along a section and its corridor, and the checks with the findings (a click flies to
// the hole) and "Assign units…". Every control hands new settings to the page's state.
// `refresh` lays the list out again when what it lists changed and otherwise only sets
// the values of its sliders and headings, so a slider being dragged stays put.

#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;

namespace drelk {

class Site3dPageState;
enum class SurfaceRole;
struct ModelCheck;

// "Ground", "Design" or "Other".
QString site3dRoleLabel(SurfaceRole role);
// A swatch's colour: the text read as "#RRGGBB", else #B8A58A.
QColor site3dSwatchColour(const std::optional<QString>& colour);

// A compact segmented control: one segment a value, in the given order; the segment of
// the current value is selected, none when no value is; a click on a segment calls
// `chosen` with its value. Its colours are those of the theme at `context`.
class Site3dSegments : public QWidget {
    Q_OBJECT
public:
    Site3dSegments(const QWidget* context, const std::vector<std::pair<int, QString>>& segments,
                   std::optional<int> current, std::function<void(int)> chosen, QWidget* parent = nullptr);

    QPushButton* segment(const QString& label) const;
    // The label of the selected segment, or none.
    std::optional<QString> selected() const;

private:
    std::vector<QPushButton*> buttons_;
};

struct Site3dPanelActions {
    std::function<void(const QString& holeUuid)> flyTo;
    std::function<void()> assignUnits;
    std::function<void()> importSurface;
    std::function<void()> showVolumes;
};

class Site3dPanel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int panelWidth = 280;
    static constexpr int cutSteps = 1000;

    Site3dPanel(Site3dPageState& state, Site3dPanelActions actions, QWidget* parent = nullptr);

    // Follows the state: laid out again when its rows change, values set otherwise.
    void refresh();
    // The next `refresh` lays the list out again, in the theme of now.
    void restyle() { key_.clear(); }
    // The lowest base and highest ground over the model's nodes; 0 and 1 without nodes.
    std::pair<double, double> cutRange() const;
    // How many times the list was laid out.
    int layouts() const { return layouts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:

    QSlider* exaggerationSlider() const { return exaggeration_; }
    QSlider* explodeSlider() const { return explode_; }
    // Null while no cut is set or the model is flat.
    QSlider* cutSlider() const { return cut_; }
    // Null while no slice is set.
    QSlider* corridorSlider() const { return corridor_; }

private:
    QString structureKey() const;
    void build();
    void setValues();
    QWidget* findingsBox(const std::vector<ModelCheck>& findings);

    Site3dPageState& state_;
    Site3dPanelActions actions_;
    QString key_;
    int layouts_ = 0;
    QLabel* exaggerationHeading_ = nullptr;
    QSlider* exaggeration_ = nullptr;
    QLabel* explodeHeading_ = nullptr;
    QSlider* explode_ = nullptr;
    QLabel* cutHeading_ = nullptr;
    QSlider* cut_ = nullptr;
    QLabel* corridorHeading_ = nullptr;
    QSlider* corridor_ = nullptr;
    QPointer<QWidget> findings_;
    QString findingsKey_;
};

} // namespace drelk
