#pragma once
// The alignment dialog: rename an alignment, set its start chainage and which side of it
// offsets are positive, or delete it; from it the user also asks for a section along the
// alignment or for placing a hole on it, each after saving.

#include "app/log/geometry/site_alignment.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class AppServices;

// What the user asked for beyond saving.
enum class AlignmentAction { section, placeHole };

// A number as the dialogs show it: without decimals when whole (1200), else in its
// shortest form (1200.25).
QString alignmentNumber(double value);

// A captioned field with its unit after it, and an optional note under it.
QWidget* unitField(const QString& caption, QWidget* field, const QString& unit, QLabel* note = nullptr);

// What the dialog closes with: the alignment to save and the action after it, or a delete.
struct AlignmentOutcome {
    bool deleted = false;
    SiteAlignment alignment{};
    std::optional<AlignmentAction> action{};
};

class AlignmentDialogView : public QWidget {
    Q_OBJECT
public:
    AlignmentDialogView(kit::OfficeDialog& dialog, SiteAlignment alignment);

    QLabel* summaryLabel() const { return summary_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* startField() const { return start_; }
    QRadioButton* sideButton(bool rightPositive) const { return rightPositive ? right_ : left_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* placeButton() const { return place_; }
    QPushButton* sectionButton() const { return section_; }
    QPushButton* saveButton() const { return save_; }

    // A name that is not blank and a start chainage that reads as a number.
    bool valid() const;
    // The alignment with the dialog's name, sign and start chainage.
    SiteAlignment edited() const;

private:
    void refresh();
    void save(std::optional<AlignmentAction> action);
    QCoro::Task<> askDelete();

    kit::OfficeDialog& dialog_;
    SiteAlignment alignment_;
    QLabel* summary_;
    QLineEdit* name_;
    QLineEdit* start_;
    QRadioButton* right_;
    QRadioButton* left_;
    QPushButton* delete_;
    QPushButton* place_;
    QPushButton* section_;
    QPushButton* save_;
};

// Shows the dialog and writes what it closed with (the saved alignment, or its deletion
// after the user confirmed it), asking for a sync. Gives the action chosen, or none after
// "Save", "Delete" or dismissing.
QCoro::Task<std::optional<AlignmentAction>> showAlignmentDialog(QWidget* context, SiteAlignment alignment,
                                                                AppServices& services);

} // namespace drelk
