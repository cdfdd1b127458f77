/*
 * Shows one grid row as a form and passes the edits to the grid's controller only when the user
 * saves or steps. The dialog keeps a copy of its row and looks the live row up by key whenever it
 * needs it, falling back on the copy when the row has gone. Saving writes the changed fields into
 * the grid and commits the row; stepping saves, takes another saved row as the copy, then rebuilds
 * form and inputs. Grid and window can both go while a save is awaited, so the code checks for
 * that before it touches them again.
 */
#include "app/desktop/preview/record_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/preview/field_form.h"
#include "app/desktop/preview/field_grid.h"
#include "app/desktop/preview/field_input.h"
#include "app/desktop/preview/form_dialog_frame.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/detached_task.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

// The value at the key as a number: a number itself, else read from its text.
std::optional<double> depthOf(const Json& working, const char* key, const char* fallback)
{
    // A null value counts as missing, the same as an absent key.
    const auto read = [&](const char* name) -> const Json* {
        const auto found = working.find(name);
        return found == working.end() || found->is_null() ? nullptr : &*found;
    };
    // The fallback key is read only when the first is missing or null: text that is no number
    // under the first key does not lead to the second.
    const Json* value = read(key);
    if (!value)
        value = read(fallback);
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string())
        return kit::parseDecimal(kit::toQString(value->get<std::string>()).trimmed());
    return std::nullopt;
}

QString metres(std::optional<double> value)
{
    return value ? QString::number(*value, 'f', 2) : QString();
}

} // namespace

// The bottom decides the form, and the shape matters only without one. A record with just a depth
// of 3 takes that as its top and reads "at 3.00 m", or "from 3.00 m" when its shape is an
// interval.
QString recordWhereText(const Json& working, RecordShape shape)
{
    const std::optional<double> top = depthOf(working, "top_depth", "depth");
    const std::optional<double> bottom = depthOf(working, "bottom_depth", "end_depth");
    if (!top)
        return {};
    if (!bottom)
        return (shape == RecordShape::interval ? QStringLiteral("from ") : QStringLiteral("at ")) + metres(top) +
               QStringLiteral(" m");
    return metres(top) + QStringLiteral("\u2013") + metres(bottom) + QStringLiteral(" m");
}

// Works without a layout too: the label is then "Record", or "New record" for a row without a
// uuid, and the shape is taken as an interval.
QString recordDialogTitle(const GridController& controller, const GridRow& row)
{
    const RecordTypePtr layout = controller.layout();
    QString label = layout && !layout->singular.isEmpty() ? layout->singular : QStringLiteral("Record");
    if (!row.uuid)
        label = QStringLiteral("New ") + label.toLower();
    const QString where = recordWhereText(row.working(), layout ? layout->shape : RecordShape::interval);
    return where.isEmpty() ? label : label + QStringLiteral(" \u00B7 ") + where;
}

// The controller is held twice: the reference for use, and the guarded pointer that turns null
// when the grid is destroyed. After an await, check grid_ before using controller_.
RecordDialog::RecordDialog(GridController& controller, GridRow row, QString title, LegendMemory& legends)
    : controller_(controller), grid_(&controller), row_(std::move(row)), title_(std::move(title)), legends_(legends)
{
    makeForm();
}

// Defined here, where FieldForm is a complete type, because the unique_ptr to it must be able to
// delete it.
RecordDialog::~RecordDialog() = default;

FormDialogFrame* RecordDialog::frame() const
{
    return frame_.data();
}

// Searches by key because a row's index can change while the dialog is open. Null means the row
// has left the grid.
const GridRow* RecordDialog::current() const
{
    const GridRows rows = controller_.rows();
    const int index = rows.indexOf(row_.key);
    return index < 0 ? nullptr : &rows[index];
}

std::vector<const GridRow*> RecordDialog::savedRows() const
{
    std::vector<const GridRow*> saved;
    const GridRows rows = controller_.rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].uuid)
            saved.push_back(&rows[i]);
    return saved;
}

// A draft has no uuid and so no position, which also leaves it without the "of" count and without
// stepping.
std::optional<int> RecordDialog::position() const
{
    const std::vector<const GridRow*> saved = savedRows();
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i]->key == row_.key)
            return int(i);
    return std::nullopt;
}

// The position counts from 0 and the text from 1: position 2 among 7 saved rows reads "3 of 7".
QString RecordDialog::subtitle() const
{
    const std::optional<int> at = position();
    if (!at)
        return title_;
    return title_ + QStringLiteral(" \u00B7 ") + QString::number(*at + 1) + QStringLiteral(" of ") +
           QString::number(savedRows().size());
}

// Goes from the widest rule to the narrowest: the whole grid, then the lock on a saved row, then
// the table's rule for the field. A draft has no stored values, so the lock is skipped and the
// last rule gets null for them.
bool RecordDialog::fieldReadOnly(const FieldSpec& field) const
{
    if (!controller_.editable())
        return true;
    const GridRow* row = current();
    const GridRow& shown = row ? *row : row_;
    if (shown.uuid && controller_.table().rowLock(shown.stored))
        return true;
    return controller_.table().readOnly(field, shown.working(), shown.uuid ? &shown.stored : nullptr);
}

FieldInput* RecordDialog::input(const QString& key) const
{
    for (FieldInput* input : inputs_)
        if (input->field().key == key)
            return input;
    return nullptr;
}

bool RecordDialog::closed() const
{
    // The raw dialog pointer is read last, only while the guarded grid and frame are both alive.
    return !grid_ || !frame_ || !dialog_ || dialog_->isFinished();
}

// Replaces the form with one on the live row's working values. The inputs are built on the form,
// so rebuildBody has to follow whenever a body is already showing.
void RecordDialog::makeForm()
{
    const RecordTypePtr layout = controller_.layout();
    const GridRow* row = current();
    form_ = std::make_unique<FieldForm>(layout ? layout->fields : std::vector<FieldSpec>{},
                                        (row ? *row : row_).working(), controller_.codec());
}

void RecordDialog::rebuildBody()
{
    if (!body_)
        return;
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers refer to the widgets just deleted.
    inputs_.clear();
    const GridRow* row = current();
    const GridRow& shown = row ? *row : row_;
    const FieldMessages errors = shown.errors();
    std::vector<QWidget*> views;
    std::vector<bool> wide;
    // The inputs hold only a weak handle, so a change reported after the dialog object has gone
    // does nothing.
    const std::weak_ptr<RecordDialog> weak = weak_from_this();
    const auto changed = [weak] {
        if (auto self = weak.lock())
            self->redraw();
    };
    for (const FieldSpec& field : form_->fields()) {
        auto* input = new FieldInput(field, *form_, controller_.reference(), changed, &legends_, shown.working(),
                                     errors.value(field.key), fieldReadOnly(field));
        input->setObjectName(shown.key + QLatin1Char('/') + field.key);
        inputs_.push_back(input);
        views.push_back(input);
        // Runs parallel to the views: one entry per field, true for long text.
        wide.push_back(field.kind == FieldKind::longText);
    }
    column->addWidget(new FieldGrid(views, wide));
}

// Brings titles, message, errors and buttons up to date and leaves the inputs in place, so typed
// text and focus survive. Moving to another row needs rebuildBody first.
void RecordDialog::redraw()
{
    if (!frame_)
        return;
    const GridRow* row = current();
    frame_->setTitles(recordDialogTitle(controller_, row ? *row : row_), subtitle());
    frame_->setBusy(saving_);
    frame_->setMessage(message_);
    const GridRow& shown = row ? *row : row_;
    const FieldMessages errors = shown.errors();
    for (FieldInput* input : inputs_)
        input->setError(errors.value(input->field().key));
    const std::optional<int> at = position();
    const int count = int(savedRows().size());
    // At position 0 there is no previous row, and among 5 rows position 4 has no next. Both
    // buttons stay off during a save and when the row has no position.
    if (frame_->previousButton())
        frame_->previousButton()->setEnabled(!saving_ && at && *at >= 1);
    if (frame_->nextButton())
        frame_->nextButton()->setEnabled(!saving_ && at && *at < count - 1);
}

// Must run on an object owned by a shared_ptr, since the callbacks take weak handles from it. The
// body is made before rebuildBody fills it, and the frame before redraw writes to it.
QWidget* RecordDialog::build(kit::OfficeDialog& dialog)
{
    dialog_ = &dialog;
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    rebuildBody();
    const std::weak_ptr<RecordDialog> weak = weak_from_this();
    std::function<void()> previous, next;
    // Decided once, when the dialog opens: a draft gets empty step callbacks.
    if (position()) {
        previous = [weak] {
            if (auto self = weak.lock())
                kit::runDetached(step(self, -1), "record dialog step");
        };
        next = [weak] {
            if (auto self = weak.lock())
                kit::runDetached(step(self, 1), "record dialog step");
        };
    }
    const GridRow* row = current();
    frame_ = new FormDialogFrame(
        recordDialogTitle(controller_, row ? *row : row_), subtitle(), message_, body_, previous, next,
        [weak] {
            if (auto self = weak.lock())
                kit::runDetached(saveAndClose(self), "record dialog save");
        },
        [weak] {
            if (auto self = weak.lock()) {
                // The grid is told to take the edits back before the dismissal lets the code
                // awaiting the dialog go on.
                self->cancel();
                self->dialog_->dismiss();
            }
        },
        saving_);
    // The grid may close while the dialog is open (its hole left the device with a sync):
    // the dialog closes with it, and nothing of the grid is touched after.
    QObject::connect(&controller_, &QObject::destroyed, frame_, [&dialog] { dialog.dismiss(); });
    redraw();
    return frame_;
}

// Static with a shared_ptr, so that the running coroutine keeps the dialog object alive across the
// await even if the window closes.
QCoro::Task<bool> RecordDialog::save(std::shared_ptr<RecordDialog> self)
{
    if (!self->grid_)
        co_return false;
    // A grid that cannot be edited has nothing to save, so closing and stepping may go on.
    if (!self->controller_.editable())
        co_return true;
    // Set before the redraw, which turns the buttons off by it; saveAndClose and step also refuse
    // to start while it is set.
    self->saving_ = true;
    self->redraw();
    if (!self->current()) {
        self->saving_ = false;
        self->message_ = QString::fromUtf8(goneText);
        self->redraw();
        co_return false;
    }
    const QString key = self->row_.key;
    for (const auto& [field, text] : self->form_->changes()) {
        // The index is looked up again for each field, not carried over from one setField call to
        // the next. If the row goes midway, the remaining changes are dropped.
        const int index = self->controller_.rows().indexOf(key);
        if (index < 0)
            break;
        self->controller_.setField(index, field, text);
    }
    bool saved = false;
    std::optional<QString> failure;
    try {
        auto committing = self->controller_.commitRow(key);
        saved = co_await std::move(committing);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The window or the grid may have gone during the await, so only the result is passed on.
    if (self->closed())
        co_return saved;
    self->saving_ = false;
    // The copy takes over the row as the commit left it, so titles and fallbacks no longer show
    // the state before the save.
    const GridRow* row = self->current();
    if (row)
        self->row_ = *row;
    // The most specific reason wins: an exception, then a row that has gone, then the first field
    // error, then the row's save error, and last a general text.
    if (saved) {
        self->message_.reset();
    } else if (failure) {
        self->message_ = QStringLiteral("Not saved: ") + *failure;
    } else if (!row) {
        self->message_ = QString::fromUtf8(goneText);
    } else {
        const FieldMessages errors = row->errors();
        if (!errors.empty())
            self->message_ = QStringLiteral("Not saved: ") + errors.begin()->second;
        else if (row->saveError)
            self->message_ = QStringLiteral("Not saved: ") + *row->saveError;
        else
            self->message_ = QStringLiteral("The rules refuse this row.");
    }
    self->redraw();
    co_return saved;
}

QCoro::Task<> RecordDialog::saveAndClose(std::shared_ptr<RecordDialog> self)
{
    if (self->saving_)
        co_return;
    auto saving = save(self);
    const bool saved = co_await std::move(saving);
    // A refused save leaves the dialog open with its message, and a dialog closed during the save
    // is not dismissed again.
    if (saved && !self->closed())
        self->dialog_->dismiss();
}

QCoro::Task<> RecordDialog::step(std::shared_ptr<RecordDialog> self, int delta)
{
    if (self->saving_)
        co_return;
    auto saving = save(self);
    const bool saved = co_await std::move(saving);
    if (!saved || self->closed())
        co_return;
    // Read after the save, because the commit can change which rows are saved and where they
    // stand.
    const std::vector<const GridRow*> rows = self->savedRows();
    const std::optional<int> at = self->position();
    int target = -1;
    // When the current row is no longer listed, a step forward goes to the first row and a step
    // back goes nowhere.
    if (at)
        target = *at + delta;
    else if (delta > 0)
        target = 0;
    if (target < 0 || target >= int(rows.size()))
        co_return;
    // The order matters: makeForm finds the live row by the new key, rebuildBody builds inputs on
    // the new form, and redraw then sets errors on those inputs.
    self->row_ = *rows[size_t(target)];
    self->makeForm();
    self->message_.reset();
    self->rebuildBody();
    self->redraw();
}

void RecordDialog::cancel()
{
    if (!grid_)
        return;
    const GridRow* row = current();
    if (!row)
        return;
    // A draft exists only in the grid, so taking it back removes the whole row.
    if (!row->uuid) {
        controller_.discardDraft(*row);
        return;
    }
    // Typed text stays in the form until a save writes it to the grid, so a saved row without
    // touched fields has nothing to take back.
    if (!row->touched.isEmpty()) {
        controller_.revertStored(row->key);
        controller_.refresh();
    }
}

QCoro::Task<> showRecordDialog(QWidget* context, GridController& controller, QString title, LegendMemory& legends,
                               GridRow row)
{
    // This shared pointer and the copy in the builder own the dialog object until the window
    // closes; the callbacks hold weak handles. The legend memory is held by reference and has to
    // outlive it.
    auto dialog = std::make_shared<RecordDialog>(controller, std::move(row), std::move(title), legends);
    auto shown = showDesktopDialog<bool>(context, [dialog](kit::OfficeDialog& office) { return dialog->build(office); });
    co_await std::move(shown);
}

} // namespace drelk
