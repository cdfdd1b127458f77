#pragma once
// The new fence dialog: a name ("Fence N", N one more than the project's fences) and the
// project's sections to stand up, all ticked at first; Create stores the fence document
// as a desktop section row of kind "fence" and answers with its uuid. A failure to store
// it keeps the dialog open and says "Not saved: " and why.

#include "app/data/rows_on_device.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kit {
class MessageBox;
class OfficeDialog;
}

namespace drelk {

class AppServices;

class NewFenceDialog : public QWidget {
    Q_OBJECT
public:
    static inline const QString noSections = QStringLiteral(
        "This project has no cross-sections yet. A fence stands its sections up together: draw one first.");

    // `rows` are every desktop section row of the project, by name.
    NewFenceDialog(kit::OfficeDialog& dialog, AppServices& services, QString projectUuid,
                   const std::vector<SectionOnDevice>& rows);

    QLineEdit* nameInput() const { return name_; }
    QCheckBox* sectionBox(const QString& uuid) const;
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }
    kit::MessageBox* errorBox() const { return error_; }

private:
    void refresh();
    QCoro::Task<> create();

    kit::OfficeDialog& dialog_;
    AppServices& services_;
    QString projectUuid_;
    std::vector<std::pair<QString, QString>> sections_; // uuid, name
    QSet<QString> ticked_;
    std::map<QString, QCheckBox*> boxes_;
    QLineEdit* name_;
    kit::MessageBox* error_;
    QPushButton* cancel_;
    QPushButton* create_;
    bool saving_ = false;
};

// Shows the dialog for the project once its sections are read; the new fence's uuid, or
// none when cancelled or when `context` went meanwhile.
QCoro::Task<std::optional<QString>> showNewFenceDialog(QWidget* context, QString projectUuid, AppServices& services);

} // namespace drelk
