#pragma once
// Setting holes' ground levels (RL) from a terrain surface: every hole with a plan
// position beside the surface's level at its collar, those with no RL or more than
// 0.2 m off ticked to start, the ticked ones written and an undo offered after.
//
// Each hole is read again just before its write: one locked or held by another device
// by then is left alone and said. A failed write leaves the dialog open with the failure
// shown; the holes written before it keep their level and get the undo when the dialog
// closes.

#include "app/data/rows_on_device.h"
#include "app/log/geometry/terrain_surface.h"
#include "app/log/grid_system.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class AppServices;

inline constexpr double rlThreshold = 0.2;

struct RlRow {
    LocationOnDevice hole;
    std::optional<double> now;
    std::optional<double> surface; // none off the surface
};

// The rows of the holes with a plan position, in the order of the holes.
std::vector<RlRow> rlRows(const std::vector<LocationOnDevice>& holes, const TerrainSurface& surface,
                          const std::optional<GridSystem>& grid);

// A hole written: its level before (none when it had none) and its uuid.
struct RlWritten {
    std::optional<double> before;
    QString uuid;
};

// What the dialog did: the holes written and those left alone because they were locked
// or held elsewhere when their turn came.
struct RlOutcome {
    std::vector<RlWritten> written;
    QStringList leftAlone;
};

class SetRlView : public QWidget {
    Q_OBJECT
public:
    SetRlView(kit::OfficeDialog& dialog, AppServices& services, std::vector<TerrainSurface> surfaces,
              std::vector<LocationOnDevice> holes, std::optional<GridSystem> grid, QStringList chosen);

    const TerrainSurface& surface() const { return surfaces_[surface_]; }
    const std::vector<RlRow>& rows() const { return rows_; }
    const QSet<QString>& ticked() const { return ticked_; }
    bool writing() const { return writing_; }

    QComboBox* surfaceBox() const { return surfaceBox_; }
    QLabel* noteLabel() const { return note_; }
    QLabel* errorLabel() const { return error_; }
    QTableWidget* table() const { return table_; }
    // The tick box of the row of that hole, or null when the hole has no row.
    QCheckBox* tickBox(const QString& uuid) const;
    QPushButton* tickAllButton() const { return all_; }
    QPushButton* noneButton() const { return none_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* setButton() const { return set_; }

private:
    bool tickable(const RlRow& row) const;
    bool settable(const RlRow& row) const;
    void chooseSurface(int index);
    void fill();
    void refresh();
    QCoro::Task<> apply();

    kit::OfficeDialog& dialog_;
    AppServices& services_;
    std::vector<TerrainSurface> surfaces_;
    std::vector<LocationOnDevice> holes_;
    std::optional<GridSystem> grid_;
    QSet<QString> chosen_;
    size_t surface_ = 0;
    std::vector<RlRow> rows_;
    QSet<QString> ticked_;
    bool writing_ = false;
    RlOutcome done_;

    QComboBox* surfaceBox_;
    QLabel* note_;
    QLabel* error_;
    QTableWidget* table_;
    QPushButton* all_;
    QPushButton* none_;
    QPushButton* cancel_;
    QPushButton* set_;
};

// "Import a surface first (Site map › Surfaces)." without surfaces; else the dialog, and
// the undo of what it wrote.
QCoro::Task<> showSetRlDialog(QWidget* context, std::optional<GridSystem> grid, std::vector<LocationOnDevice> holes,
                              AppServices& services, std::vector<TerrainSurface> surfaces,
                              QStringList chosen = {});

// The same for a project, with its holes, grid and stored surfaces (the holes table's
// command).
QCoro::Task<> showSetRlDialogOf(QWidget* context, ProjectOnDevice project, std::vector<LocationOnDevice> holes,
                                AppServices& services, QStringList chosen);

} // namespace drelk
