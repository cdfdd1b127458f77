#pragma once
// The two exports of a project's holes: an Excel workbook of chosen holes and record
// tables through the "Export to Excel" dialog, and a KML file of the holes as
// placemarks. Both save through the save dialog and say in the message bar what became
// of the file.

#include "app/data/rows_on_device.h"
#include "app/log/record_schema.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QCheckBox;
class QPushButton;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class ReferenceStore;
class Repository;

class ExcelExportDialog : public QWidget {
    Q_OBJECT
public:
    // `ticked`: the holes ticked at the start; none ticks all.
    ExcelExportDialog(kit::OfficeDialog& dialog, Repository& repository, const ReferenceStore& reference,
                      std::vector<LocationOnDevice> holes, QString baseName, std::optional<QSet<QString>> ticked);

    const QSet<QString>& chosenHoles() const { return chosenHoles_; }
    const QSet<QString>& chosenTypes() const { return chosenTypes_; }
    bool writing() const { return writing_; }
    const std::vector<QCheckBox*>& holeTicks() const { return holeTicks_; }
    const std::vector<QCheckBox*>& typeTicks() const { return typeTicks_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    // "All" and "None" of the holes list (0) and the tables list (1).
    QPushButton* allButton(int list) const { return all_[list]; }
    QPushButton* noneButton(int list) const { return none_[list]; }

    static constexpr const char* note = "A sheet per table (and one of the holes): row 1 the column names, row 2 "
                                        "their units, then the rows. Empty tables are left out.";

private:
    QWidget* buildList(int list, const QString& title, const QStringList& labels, const QStringList& keys);
    QCoro::Task<> write();
    void refresh();

    kit::OfficeDialog& dialog_;
    Repository& repository_;
    const ReferenceStore& reference_;
    const std::vector<LocationOnDevice> holes_;
    const QString baseName_;
    std::vector<RecordTypePtr> types_;
    QSet<QString> chosenHoles_;
    QSet<QString> chosenTypes_;
    bool writing_ = false;
    std::vector<QCheckBox*> holeTicks_;
    std::vector<QCheckBox*> typeTicks_;
    QPushButton* all_[2] = {nullptr, nullptr};
    QPushButton* none_[2] = {nullptr, nullptr};
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Gathers the investigations' holes and shows the dialog; completes when it has closed.
QCoro::Task<> showExcelExport(QWidget* context, QString baseName, QStringList investigationUuids,
                              Repository& repository, const ReferenceStore& reference,
                              std::optional<QSet<QString>> ticked = std::nullopt);

// The note shown when holes were left out of the KML file: the count, then the first
// six identifiers and "…" when there are more.
QString kmlLeftOutText(const QStringList& leftOut);

// The message when no hole could be placed, so that no file was written: the holes left
// out named as in the note above.
QString kmlNothingText(const QStringList& leftOut);

// Writes the holes of the investigations as KML and saves the file; when no hole has a
// position, writes nothing and says so in a message that stays until it is closed.
QCoro::Task<> exportKml(QWidget* context, QString name, QStringList investigationUuids, Repository& repository);

} // namespace drelk
