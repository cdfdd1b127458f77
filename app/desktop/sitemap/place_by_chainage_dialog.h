#pragma once
// Placing a hole by chainage and offset along an alignment: the user picks one of the
// holes that may be edited here, types the chainage and offset, and "Set position" writes
// the hole's easting and northing (and its latitude and longitude on the project grid).

#include "app/log/geometry/site_alignment.h"
#include "app/log/grid_system.h"
#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class AppServices;
struct LocationOnDevice;

// A hole offered by the page: whether this computer may edit it (not locked in the
// office, no live claim of another device), its identifier ("" without one), its uuid.
struct ChainageHole {
    bool editable = false;
    QString identifier{};
    QString uuid{};
};

ChainageHole chainageHoleOf(const LocationOnDevice& row);

// The hole chosen and where it goes.
struct ChainagePlacement {
    QString uuid;
    QString identifier;
    QPointF position;
};

class PlaceByChainageView : public QWidget {
    Q_OBJECT
public:
    // `holes` are the editable ones, at least one.
    PlaceByChainageView(kit::OfficeDialog& dialog, SiteAlignment alignment, std::vector<ChainageHole> holes);

    QComboBox* holeBox() const { return hole_; }
    QLineEdit* chainageField() const { return chainage_; }
    QLineEdit* offsetField() const { return offset_; }
    QLabel* offsetNote() const { return offsetNote_; }
    QLabel* positionLabel() const { return position_; }
    QPushButton* setButton() const { return set_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The plan point of the typed chainage and offset; none when either is not a number
    // or the chainage lies outside the alignment.
    std::optional<QPointF> position() const;
    // The index of the hole whose identifier is chosen or typed (in any case); -1 for none.
    int chosenHole() const;

private:
    void refresh();

    kit::OfficeDialog& dialog_;
    SiteAlignment alignment_;
    std::vector<ChainageHole> holes_;
    QComboBox* hole_;
    QLineEdit* chainage_;
    QLineEdit* offset_;
    QLabel* offsetNote_;
    QLabel* position_;
    QPushButton* set_;
    QPushButton* cancel_;
};

// The fields written into a hole placed at the position: easting and northing to three
// decimals, latitude and longitude to seven on the grid, null without a grid (so that an
// old latitude and longitude do not stay behind to contradict the new place).
kit::Json placedFields(QPointF position, const std::optional<GridSystem>& grid);

// Shows the dialog over the editable holes (saying so when there is none) and writes the
// placement. The hole is read again just before the write: one locked or held by another
// device by then is left as it was, and said.
QCoro::Task<> showPlaceByChainageDialog(QWidget* context, SiteAlignment alignment, std::optional<GridSystem> grid,
                                        std::vector<ChainageHole> holes, AppServices& services);

} // namespace drelk
