#pragma once
// The Import command from the user's file to the rows in the database: an AGS 4 file
// read here after the rule check, a gINT file read by the server at once, PDF logs read
// by the server as a job; then the import dialog, where the user picks the log and the
// rule for data already here, sees what each hole gets, and runs it.

#include "app/desktop/import/import_model.h"
#include "app/log/import/ags_report.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class AppServices;
class ImportOutcomeList;

inline const QString importFileTypes = QStringLiteral("AGS 4, gINT project, gINT Excel export or PDF logs");

// Picks, reads and opens the import dialog; every failure is told to the user.
QCoro::Task<> showImportDialog(QWidget* context, std::optional<QString> investigation, AppServices& services);

// The import dialog for a ready draft; completes when it closes.
QCoro::Task<> showDraftImport(QWidget* context, ImportDraft draft, std::optional<QString> investigation,
                              AppServices& services, QString title, std::optional<AgsReport> report = std::nullopt);

ImportModelParts importParts(AppServices& services);

// The dialog's content over its model.
class ImportDialogView : public QWidget {
    Q_OBJECT
public:
    ImportDialogView(kit::OfficeDialog& dialog, ImportModelParts parts, ImportDraft draft,
                     std::optional<QString> target, QString title, std::optional<AgsReport> report);

    ImportModel& model() { return model_; }
    ImportOutcomeList* outcomes() const { return outcomes_; }
    // The identifiers of the holes the plan's list shows, and how many of its rows fit in
    // the list's area at once.
    QStringList shownHoles() const;
    int rowsInView() const;

private:
    void refresh();
    void fillChoices();
    void fillOutcomes();
    void showArea();
    void showLeftOut();

    kit::OfficeDialog& dialog_;
    ImportModel model_;
    QString title_;
    QComboBox* logs_;
    QButtonGroup* rules_;
    QStackedLayout* area_;
    QLabel* message_;
    QLabel* elsewhere_;
    QPushButton* leftOut_;
    std::optional<QString> leftOutText_;
    QTimer* progress_;
    ImportOutcomeList* outcomes_;
    QLabel* done_;
    QPushButton* cancel_;
    QPushButton* import_;
    std::vector<ImportLogChoice> shownChoices_;
    const ImportPlan* shownPlan_ = nullptr;
    int shownVersion_ = -1;
};

} // namespace drelk
