#pragma once
// The layers dialog of a CAD overlay: each layer's tick box shows or hides it, its delete
// button drops it with its lines and texts; "Remove drawing" deletes the whole overlay.
// The dialog works on a copy and writes once, after it closes, only what changed.

#include "app/log/geometry/site_overlay.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class AppServices;

// The working copy of the dialog and whether it was changed.
struct OverlayLayersState {
    SiteOverlay overlay;
    bool changed = false;
};

// The colour of a layer's swatch: its "#RRGGBB" read as hexadecimal, grey 808080 when it
// does not read.
QColor layerColour(const QString& colour);

class OverlayLayersView : public QWidget {
    Q_OBJECT
public:
    OverlayLayersView(kit::OfficeDialog& dialog, std::shared_ptr<OverlayLayersState> state);

    QCheckBox* layerBox(int layer) const;
    QToolButton* deleteButton(int layer) const;
    int rowCount() const { return int(rows_.size()); }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* doneButton() const { return done_; }

private:
    struct Row {
        QCheckBox* box;
        QToolButton* remove;
    };
    void rebuild();

    kit::OfficeDialog& dialog_;
    std::shared_ptr<OverlayLayersState> state_;
    QWidget* list_;
    QVBoxLayout* listColumn_;
    std::vector<Row> rows_;
    QPushButton* remove_;
    QPushButton* done_;
};

// Shows the dialog; then deletes the overlay after "Remove drawing", else saves the copy
// when anything changed (also when dismissed), and asks for a sync after a write.
QCoro::Task<> showOverlayLayersDialog(QWidget* context, SiteOverlay overlay, AppServices& services);

} // namespace drelk
