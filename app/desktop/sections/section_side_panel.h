#pragma once
// The side panel of the section page: the units in drawing order (legend swatch, name
// and polygon count, visibility, lock, outline and the more menu, dragged by the handle
// to reorder), units made from the holes' strata, the move of the selected polygon into
// the current unit; then the corridor, a search, and the placed holes ticked when on the
// section: those within the corridor by chainage, then the others in the tree's order.

#include <QCoroTask>
#include <QScrollArea>
#include <cstddef>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace drelk {

class ElidedLabel;
class SectionPage;

// A small bold heading in the muted text colour, as the section pages' panels use.
QLabel* sectionHeading(const QString& text, QWidget* parent);

class SectionSidePanel : public QScrollArea {
public:
    static constexpr int panelWidth = 232;
    // Holes outside the corridor listed before "…and N more".
    static constexpr std::size_t otherHolesShown = 50;
    static inline const QString noHoleText = QStringLiteral("No hole of this project has coordinates.");

    explicit SectionSidePanel(SectionPage& page, QWidget* parent = nullptr);

    void refresh();

    QPushButton* fromStrataButton() const { return fromStrata_; }
    QToolButton* newUnitButton() const { return newUnit_; }
    QLineEdit* corridorField() const { return corridor_; }
    QLineEdit* holeSearch() const { return holeSearch_; }
    QLabel* noHolesLabel() const { return noHoles_; }
    QPushButton* moveButton() const { return move_; }
    // One row per unit, in unit order; its drag handle, name and tick of each hole.
    struct UnitRow {
        QString id;
        QWidget* row;
        QWidget* handle;
        QWidget* swatch;
        ElidedLabel* name;
        QToolButton* visibility;
        QToolButton* lock;
        QToolButton* more;
    };
    const std::vector<UnitRow>& unitRows() const { return rows_; }
    QCheckBox* holeTick(const QString& uuid) const;
    QLabel* holeSubtitle(const QString& uuid) const;

    // Drops the unit dragged from the handle at the row under the panel's point.
    void dropUnit(const QString& id, QPoint global);
    QCoro::Task<> pickLegend(QString id);
    QCoro::Task<> renameUnit(QString id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildUnits();
    void rebuildHoles();

    SectionPage& page_;
    QWidget* body_;
    QPushButton* fromStrata_;
    QToolButton* newUnit_;
    QLabel* empty_;
    QVBoxLayout* unitList_;
    QPushButton* move_;
    QLineEdit* corridor_;
    QLineEdit* holeSearch_;
    QLabel* noHoles_;
    std::vector<QWidget*> holeExtras_; // the other holes' heading and the "more" line
    QVBoxLayout* holeList_;
    std::vector<UnitRow> rows_;
    QString unitsKey_;
    struct HoleRow {
        QString uuid;
        QWidget* row;
        QCheckBox* tick;
        QLabel* subtitle;
    };
    std::vector<HoleRow> holes_;
    QString holesKey_;
    std::optional<QString> dragging_;
};

} // namespace drelk
