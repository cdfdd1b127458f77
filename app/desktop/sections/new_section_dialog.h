#pragma once
// The dialog that makes a new cross-section, ordinary or quick: its name (a free letter
// pair by default), the corridor, and the plan line, taken from holes ticked in the order
// the section runs through them, from a line given by the caller (drawn on the site map,
// or an alignment's), or, for a quick section, copied from another section. It writes the
// section through the repository, asks for a sync and closes with the new uuid.

#include "app/data/rows_on_device.h"
#include "app/log/sections/section_document.h"

#include <QCoroTask>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class AppServices;

// A hole offered for ticking: its identifier ("" without one), its plan position on the
// project grid and its uuid.
struct HoleEntry {
    QString identifier{};
    QPointF position{};
    QString uuid{};
};

// The alignment whose line the section follows: the chainage at its first point, its name.
struct SectionAlignment {
    double startChainage = 0;
    QString name{};
};

// The optional parts of the dialog.
struct NewSectionChoices {
    std::optional<SectionAlignment> alignment{};
    // Hole uuids ticked in advance, in order.
    QStringList chosen{};
    bool quick = false;
    // The project's sections offered as line sources of a quick section.
    std::vector<SectionOnDevice> sections{};
};

// A–A, B–B, … ZZZ–ZZZ: the first of the 78 letter pairs not among the names (trimmed,
// upper case); "Section " and the number of names + 1 when all are taken.
QString nextSectionName(const QStringList& names);

class NewSectionDialog : public QWidget {
public:
    static inline const QString sameCoordinates = QStringLiteral("Choose holes with different coordinates.");
    static inline const QString couldNotSave = QStringLiteral("Could not save section: ");
    static inline const QString noHoles = QStringLiteral(
        "No hole of this project has coordinates yet. Type them in the holes table, or draw the line on the site map.");

    NewSectionDialog(kit::OfficeDialog& dialog, AppServices& services, QString projectUuid,
                     std::vector<HoleEntry> holes, std::optional<std::vector<QPointF>> line, QStringList names,
                     NewSectionChoices choices);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* corridorField() const { return corridor_; }
    // Present only for a quick section with sections to copy.
    QComboBox* sourceBox() const { return source_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* hintLabel() const { return hint_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The tick box of the hole and the badge with its place in the order.
    QCheckBox* tick(const QString& uuid) const;
    QLabel* badge(const QString& uuid) const;
    const QStringList& order() const { return order_; }
    bool ready() const;

private:
    struct Row {
        QString uuid;
        QCheckBox* tick;
        QLabel* badge;
    };
    std::optional<SectionDocument> source() const;
    std::optional<std::vector<QPointF>> sourceLine() const;
    bool fromLine() const;
    void refresh();
    void toggled(const QString& uuid, bool on);
    QCoro::Task<> create();

    kit::OfficeDialog& dialog_;
    AppServices& services_;
    QString projectUuid_;
    std::vector<HoleEntry> holes_;
    std::optional<std::vector<QPointF>> line_;
    QStringList names_;
    NewSectionChoices choices_;

    QStringList order_;
    std::optional<QString> sourceSectionUuid_;
    bool saving_ = false;

    QLineEdit* name_;
    QLineEdit* corridor_;
    QComboBox* source_ = nullptr;
    QLabel* error_;
    QLabel* hint_;
    QLabel* listHint_;
    QWidget* list_;
    std::vector<Row> rows_;
    QPushButton* create_;
    QPushButton* cancel_;
};

// Shows the dialog; completes with the new section's uuid, or none when it was cancelled
// or dismissed. `line` is a plan polyline on the project grid to follow, or none.
QCoro::Task<std::optional<QString>> showNewSectionDialog(QWidget* context, std::vector<HoleEntry> holes,
                                                         std::optional<std::vector<QPointF>> line, QString projectUuid,
                                                         AppServices& services, QStringList names,
                                                         NewSectionChoices choices = {});

} // namespace drelk
