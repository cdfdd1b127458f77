/*
 * Puts the form of one record on screen over its RecordSheet model, for a new record or an
 * existing one. openNew() looks up the kind, waits for the hole's records of that type and goes on
 * through open(), which builds the model and the form and presents them. From then on the model
 * leads: its changed signal makes refresh() set the message, rows and saving state again, and its
 * closed signal closes the sheet. Save and delete run as detached coroutines on the model.
 */
#include "app/widgets/log/record_forms.h"

#include "app/data/repository.h"
#include "app/field/hole_access.h"
#include "app/field/record_sheet.h"
#include "app/widgets/log/form_widgets.h"
#include "app/widgets/log/sheet_presentation.h"
#include "core/src/ui/alert_dialog.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"

#include <QCoroSignal>
#include <QPointer>
#include <QVBoxLayout>

namespace drelk {

namespace {

// Exists only to give a coroutine a signal to wait for. As a Q_OBJECT class inside a .cpp file, it
// needs the .moc include at the end.
class Arrival : public QObject {
    Q_OBJECT
signals:
    void arrived();
};

// The first value of the hole's records of one type.
QCoro::Task<kit::Json> firstRecords(Repository& repository, QString holeUuid, QString recordType)
{
    auto arrival = std::make_unique<Arrival>();
    std::optional<kit::Json> value;
    Arrival* signal = arrival.get();
    kit::Subscription watch = repository.watchRecordsOf({holeUuid}, {recordType}, [&value, signal, holeUuid, recordType](const kit::Json& byHole) {
        if (value)
            return;
        // A hole or type missing from the data, or one of another shape, counts as an empty list,
        // so the wait ends for a hole without records too.
        const auto hole = byHole.find(holeUuid.toStdString());
        value = kit::Json::array();
        if (hole != byHole.end() && hole->is_object()) {
            const auto records = hole->find(recordType.toStdString());
            if (records != hole->end() && records->is_array())
                value = *records;
        }
        emit signal->arrived();
    });
    // The callback may already have run inside watchRecordsOf(). Its signal is then past, and
    // waiting for it now could go on for good.
    if (!value) {
        auto arrived = qCoro(signal, &Arrival::arrived);
        co_await std::move(arrived);
    }
    // The callback refers to value and the Arrival in this coroutine's frame, so the watch must
    // end before they do.
    watch.cancel();
    co_return *value;
}

} // namespace

// Whether the form is read-only is settled here, from the hole's lock at opening. readOnly_ reads
// sheet_, so sheet_ has to be initialised first.
RecordFormSheet::RecordFormSheet(std::unique_ptr<RecordSheet> sheet, QWidget* parent)
    : QWidget(parent)
    , sheet_(std::move(sheet))
    , readOnly_(holeLockMessage(sheet_->hole()).has_value())
    , message_(new kit::MessageBox(std::nullopt, true, this))
    , fields_(new FieldRowsView(this))
{
    setObjectName(QStringLiteral("record-form"));
    auto* column = kit::column(this, 0);
    column->addWidget(message_);
    column->addWidget(fields_);
    column->addSpacing(8 + 16);
    std::function<void()> onSave;
    std::function<void()> onDelete;
    // On a read-only form both handlers stay empty, so its actions cannot reach save() or
    // remove().
    if (!readOnly_) {
        onSave = [this] { kit::runDetached(sheet_->save(), "record save"); };
        if (sheet_->canDelete())
            onDelete = [this] { kit::runDetached(askDelete(), "record delete"); };
    }
    actions_ = new SheetActions(std::move(onSave), std::move(onDelete), this);
    column->addWidget(actions_);
    column->addStretch();
    connect(sheet_.get(), &RecordSheet::changed, this, [this] { refresh(); });
    connect(sheet_.get(), &RecordSheet::closed, this, [this] { closeSheetOf(this); });
    refresh();
}

RecordFormSheet::~RecordFormSheet()
{
    // Disconnect first: closing the model must not reach a form going away.
    sheet_->disconnect(this);
    sheet_->close();
}

void RecordFormSheet::refresh()
{
    std::optional<QString> top = sheet_->topMessage();
    // The model's own message wins; the reason for the lock fills in only when there is none.
    if (readOnly_ && !top)
        top = holeLockMessage(sheet_->hole());
    message_->setText(top, true);
    std::vector<FieldRow> rows = sheet_->rows();
    // The rows come anew from the model at each refresh, so they are disabled each time. Controls
    // sit both directly in a row and in the cells of its lines, and both have to be covered.
    if (readOnly_)
        for (FieldRow& row : rows) {
            for (FieldControl& control : row.controls)
                control.enabled = false;
            for (FieldLine& line : row.lines)
                for (FieldControl& cell : line.cells)
                    cell.enabled = false;
        }
    fields_->setRows(std::move(rows));
    actions_->setSaving(sheet_->saving());
}

QCoro::Task<> RecordFormSheet::askDelete()
{
    // The form may go away while the question is open, and its model with it, so a yes counts only
    // if the form is still there.
    QPointer<RecordFormSheet> self(this);
    auto asking = kit::confirmDestructive(this, sheet_->deleteQuestion(), QString(), QStringLiteral("Delete"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    // The model guards itself across its write; the form may close meanwhile.
    QPointer<RecordSheet> model(sheet_.get());
    auto removing = model->remove();
    co_await std::move(removing);
}

QCoro::Task<> RecordFormSheet::open(QWidget* context, const RecordKind& kind, LocationOnDevice hole,
                                    FieldServices services, kit::Json records, std::optional<kit::Json> existing)
{
    auto model = std::make_unique<RecordSheet>(services, kind, std::move(hole), std::move(records), std::move(existing));
    // Read before the model is moved into the form, after which the local pointer is null.
    const QString title = model->title();
    auto* form = new RecordFormSheet(std::move(model));
    auto showing = showRecordSheet(context, form, title);
    co_await std::move(showing);
}

QCoro::Task<> RecordFormSheet::openNew(QWidget* context, LocationOnDevice hole, FieldServices services,
                                       QString recordType)
{
    // Points into the list of RecordKind::all(), which must therefore live on across the wait
    // below. An unknown record type ends here without a form.
    const RecordKind* kind = nullptr;
    for (const RecordKind& each : RecordKind::all())
        if (each.key == recordType)
            kind = &each;
    if (!kind)
        co_return;
    // The widget may be destroyed while the records are read; the form is then not opened.
    QPointer<QWidget> at(context);
    auto reading = firstRecords(services.repository, hole.location.uuid, recordType);
    kit::Json records = co_await std::move(reading);
    if (!at)
        co_return;
    // No existing record is passed, which sets this call apart from opening one that is already
    // there.
    auto opening = open(at, *kind, std::move(hole), services, std::move(records));
    co_await std::move(opening);
}

} // namespace drelk

#include "record_forms.moc"
