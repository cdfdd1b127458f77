/*
 * Exports holes as an Excel workbook and as a KML map file. The Excel dialog keeps its choice in
 * two key sets, one for holes and one for tables; the ticks and the All and None buttons change a
 * set and call refresh(), which sets the widgets from the sets and the writing flag. write()
 * builds the workbook, saves it and closes the dialog, or makes it usable again. The KML export
 * has no dialog of choices: it collects the holes investigation by investigation, saves the text
 * and reports the holes left out through the message bar.
 */
#include "app/desktop/export/table_export.h"

#include "app/data/repository.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/export/export_dialog_parts.h"
#include "app/desktop/export/investigation_holes.h"
#include "app/desktop/export/table_workbook.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/save_bytes.h"
#include "app/log/export/holes_kml.h"
#include "app/log/grid_system.h"
#include "app/log/reference_store.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/detached_task.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>
#include <nlohmann/json.hpp>

namespace drelk {

ExcelExportDialog::ExcelExportDialog(kit::OfficeDialog& dialog, Repository& repository, const ReferenceStore& reference,
                                     std::vector<LocationOnDevice> holes, QString baseName,
                                     std::optional<QSet<QString>> ticked)
    : dialog_(dialog), repository_(repository), reference_(reference), holes_(std::move(holes)),
      baseName_(std::move(baseName))
{
    // Without a loaded reference or its schema `types_` stays empty, and the list of tables has no
    // rows.
    if (const auto current = reference_.reference(); current && current->schema)
        types_ = current->schema->types();
    QStringList holeLabels, holeKeys, typeLabels, typeKeys;
    for (const LocationOnDevice& hole : holes_) {
        holeLabels << hole.identifier();
        holeKeys << hole.location.uuid;
        // No set ticks every hole; an empty set ticks none.
        if (!ticked || ticked->contains(hole.location.uuid))
            chosenHoles_.insert(hole.location.uuid);
    }
    for (const RecordTypePtr& type : types_) {
        typeLabels << type->label;
        typeKeys << type->type;
        chosenTypes_.insert(type->type);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Export to Excel"));
    heading->setProperty("officeRole", "dialogTitle");
    column->addWidget(heading);
    auto* content = new QWidget;
    content->setFixedSize(620, 440);
    auto* inside = new QVBoxLayout(content);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(10);
    QLabel* noteLabel = exportHelper(QString::fromUtf8(note));
    noteLabel->setWordWrap(true);
    inside->addWidget(noteLabel);
    auto* lists = new QHBoxLayout;
    lists->setSpacing(16);
    // The indexes 0 and 1 tell buildList which set, ticks and button pair to use, and refresh()
    // counts on both lists having been built.
    lists->addWidget(buildList(0, QStringLiteral("Holes"), holeLabels, holeKeys), 1);
    lists->addWidget(buildList(1, QStringLiteral("Tables"), typeLabels, typeKeys), 1);
    inside->addLayout(lists, 1);
    column->addWidget(content);

    const ExportActions actions = exportActions();
    cancel_ = actions.cancel;
    save_ = actions.save;
    column->addLayout(actions.row);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(write(), "Excel export"); });
    refresh();
}

QWidget* ExcelExportDialog::buildList(int list, const QString& title, const QStringList& labels, const QStringList& keys)
{
    // Both names refer to members, so the handlers below can keep `chosen` by reference after this
    // method has returned.
    QSet<QString>& chosen = list == 0 ? chosenHoles_ : chosenTypes_;
    std::vector<QCheckBox*>& ticks = list == 0 ? holeTicks_ : typeTicks_;
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* name = new QLabel(title);
    name->setProperty("officeRole", "fieldLabel");
    head->addWidget(name);
    head->addStretch();
    all_[list] = new QPushButton(QStringLiteral("All"));
    none_[list] = new QPushButton(QStringLiteral("None"));
    for (QPushButton* button : {all_[list], none_[list]}) {
        button->setFlat(true);
        head->addWidget(button);
    }
    column->addLayout(head);
    connect(all_[list], &QPushButton::clicked, this, [this, &chosen, keys] {
        for (const QString& key : keys)
            chosen.insert(key);
        refresh();
    });
    connect(none_[list], &QPushButton::clicked, this, [this, &chosen] {
        chosen.clear();
        refresh();
    });
    auto* rows = new QWidget;
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(2);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto* tick = new QCheckBox(labels[i]);
        const QString key = keys[i];
        // The handler changes the set by key rather than by position: two rows with the same key
        // would share one state, and refresh() brings both ticks into line.
        connect(tick, &QCheckBox::toggled, this, [this, &chosen, key](bool on) {
            if (on)
                chosen.insert(key);
            else
                chosen.remove(key);
            refresh();
        });
        // refresh() reads the key back from the tick, so it needs no list running parallel to the
        // ticks.
        tick->setProperty("exportKey", key);
        rowColumn->addWidget(tick);
        ticks.push_back(tick);
    }
    rowColumn->addStretch();
    column->addWidget(exportScroll(rows), 1);
    return box;
}

void ExcelExportDialog::refresh()
{
    for (auto* ticks : {&holeTicks_, &typeTicks_}) {
        const QSet<QString>& chosen = ticks == &holeTicks_ ? chosenHoles_ : chosenTypes_;
        for (QCheckBox* tick : *ticks) {
            // Setting a tick from code would emit toggled and enter refresh() again from its
            // handler.
            const QSignalBlocker quiet(tick);
            tick->setChecked(chosen.contains(tick->property("exportKey").toString()));
            tick->setEnabled(!writing_);
        }
    }
    for (int list = 0; list < 2; ++list) {
        all_[list]->setEnabled(!writing_);
        none_[list]->setEnabled(!writing_);
    }
    cancel_->setEnabled(!writing_);
    save_->setText(writing_ ? QStringLiteral("Writing\u2026") : QStringLiteral("Save workbook"));
    // One chosen hole is what enables saving; the choice of tables has no part in it.
    save_->setEnabled(!writing_ && !chosenHoles_.isEmpty());
}

QCoro::Task<> ExcelExportDialog::write()
{
    QPointer<ExcelExportDialog> self(this);
    // Set before anything is awaited, so that the disabled controls keep a second export from
    // starting and the choice from changing.
    writing_ = true;
    refresh();
    std::vector<LocationOnDevice> chosen;
    // A walk over `holes_` gives the chosen holes the list's order, which the unordered set does
    // not have.
    for (const LocationOnDevice& hole : holes_)
        if (chosenHoles_.contains(hole.location.uuid))
            chosen.push_back(hole);
    std::optional<QByteArray> bytes;
    QString failure;
    try {
        auto writing = tableWorkbook(repository_, std::move(chosen), types_, chosenTypes_, reference_.reference());
        bytes = co_await std::move(writing);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    const QString fileName = baseName_ + QStringLiteral(".xlsx");
    bool saved = false;
    if (bytes) {
        auto saving = saveBytes(this, *bytes, QStringLiteral("xlsx"), QStringLiteral("Excel"),
                                QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
                                fileName);
        saved = co_await std::move(saving);
    } else if (MessageBarHost* bars = MessageBarHost::of(this)) {
        bars->showBar({.text = fileName + QStringLiteral(" could not be saved: ") + failure});
    }
    if (!self)
        co_return;
    if (saved) {
        dialog_.dismiss();
        co_return;
    }
    // Reached when building failed or nothing was saved; the choice is kept for another try.
    writing_ = false;
    refresh();
}

QCoro::Task<> showExcelExport(QWidget* context, QString baseName, QStringList investigationUuids,
                              Repository& repository, const ReferenceStore& reference,
                              std::optional<QSet<QString>> ticked)
{
    QPointer<QWidget> asking(context);
    auto gathering = holesOfInvestigations(repository, investigationUuids);
    const std::vector<LocationOnDevice> holes = co_await std::move(gathering);
    if (!asking)
        co_return;
    // The lambda's references stay good while this coroutine waits for the dialog; the dialog
    // takes its own copy of the holes.
    auto showing = showDesktopDialog<bool>(asking, [&](kit::OfficeDialog& dialog) {
        return new ExcelExportDialog(dialog, repository, reference, holes, baseName, ticked);
    });
    co_await std::move(showing);
}

namespace {

// The first six identifiers, then "…" when there are more.
QString firstHoles(const QStringList& holes)
{
    // mid() stops at the end of a shorter list, so six holes show without an ellipsis, and seven
    // show six and the ellipsis.
    return holes.mid(0, 6).join(QStringLiteral(", ")) + (holes.size() > 6 ? QStringLiteral("\u2026") : QString());
}

} // namespace

QString kmlLeftOutText(const QStringList& leftOut)
{
    // The number counts the full list even when the names are cut: eight holes give "8 without a
    // latitude and longitude" but six names.
    return QString::number(leftOut.size()) + QStringLiteral(" without a latitude and longitude left out: ") +
           firstHoles(leftOut);
}

QString kmlNothingText(const QStringList& leftOut)
{
    // From exportKml an empty list means there were no holes at all, which needs other words than
    // holes that lack a position.
    if (leftOut.isEmpty())
        return QStringLiteral("No KML file was written: there are no holes to place.");
    return QStringLiteral("No KML file was written: no hole has a latitude and longitude. Left out: ") +
           firstHoles(leftOut);
}

QCoro::Task<> exportKml(QWidget* context, QString name, QStringList investigationUuids, Repository& repository)
{
    QPointer<QWidget> asking(context);
    std::vector<kit::Json> documents;
    for (const QString& uuid : investigationUuids) {
        auto reading = repository.investigation(uuid);
        const std::optional<Investigation> investigation = co_await std::move(reading);
        // An investigation that is not found leaves `system` empty; its holes are still collected,
        // with whatever grid parse() gives for that.
        std::optional<QString> system;
        if (investigation)
            system = kit::readString(kit::decodeDocument(investigation->data), "coordinate_system");
        // The grid is worked out for each investigation, since two of them can name different
        // coordinate systems.
        const std::optional<GridSystem> grid = GridSystem::parse(system);
        auto gathering = holesOfInvestigations(repository, {uuid});
        const std::vector<LocationOnDevice> holes = co_await std::move(gathering);
        for (const LocationOnDevice& hole : holes)
            documents.push_back(withGeographic(hole.data(), grid));
    }
    // The loop above leaves the widget alone, so one check after it is enough.
    if (!asking)
        co_return;
    const HolesKml kml = holesKml(name, documents);
    // Equal counts mean that no hole was placed. No holes at all also end here, as 0 equals 0,
    // while one left out of three goes on to the file.
    if (kml.leftOut.size() == qsizetype(documents.size())) {
        // A file of no placemark would open as an empty map: nothing is written, and the
        // message stays until it is read and closed.
        if (MessageBarHost* bars = MessageBarHost::of(asking))
            bars->showBar({.text = kmlNothingText(kml.leftOut), .persist = true});
        co_return;
    }
    auto saving = saveBytes(asking, kml.text.toUtf8(), QStringLiteral("kml"), QStringLiteral("KML"),
                            QStringLiteral("application/vnd.google-earth.kml+xml"), name + QStringLiteral(".kml"));
    const bool saved = co_await std::move(saving);
    // The note about left out holes makes sense only beside a saved file, and the widget may have
    // closed during the save.
    if (!saved || kml.leftOut.isEmpty() || !asking)
        co_return;
    if (MessageBarHost* bars = MessageBarHost::of(asking))
        bars->showBar({.text = kmlLeftOutText(kml.leftOut)});
}

} // namespace drelk
