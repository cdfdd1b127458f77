/*
 * Edits one grid row through a form of field inputs. setRow picks the row and makeForm builds the
 * inputs; from then on edited writes typed text into the grid, and refresh brings the title,
 * messages and buttons in line with the row. save and discard act on the grid too, so the panel
 * holds no second copy of the record. The row is looked up through position on each use, because
 * the grid may change between two calls. The flags saving_ and gone_ decide what can still be
 * done, so refresh has to follow a change to either.
 */
#include "app/desktop/visual_log/record_inspector.h"

#include "app/desktop/preview/field_input.h"
#include "app/desktop/visual_log/inspector_fields.h"
#include "app/log/reference.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const QString noLongerAvailable = QStringLiteral("This record is no longer available.");

} // namespace

// fieldColumn_ is created as the layout of fields_, so fields_ has to stay declared before it:
// members are initialised in the order of their declaration.
RecordInspector::RecordInspector(LegendMemory* memory, QWidget* parent)
    : QWidget(parent),
      memory_(memory),
      title_(new QLabel),
      close_(new QToolButton),
      error_(new QLabel),
      fields_(new QWidget),
      fieldColumn_(new QVBoxLayout(fields_)),
      discard_(new QPushButton(QStringLiteral("Discard"))),
      save_(new QPushButton(QStringLiteral("Save record")))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 12, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    title_->setFont(kit::themeFont(this, 13, 700));
    head->addWidget(title_, 1);
    close_->setText(QStringLiteral("✕"));
    close_->setToolTip(QStringLiteral("Close inspector"));
    close_->setAutoRaise(true);
    head->addWidget(close_);
    column->addLayout(head);
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    // The fields alone scroll; the title, the error line and the buttons stay in view.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fieldColumn_->setContentsMargins(0, 0, 4, 0);
    fieldColumn_->setSpacing(14);
    scroll->setWidget(fields_);
    column->addWidget(scroll, 1);
    auto* foot = new QHBoxLayout;
    foot->addWidget(discard_);
    foot->addStretch();
    save_->setDefault(true);
    save_->setProperty("officeRole", "primary");
    foot->addWidget(save_);
    column->addLayout(foot);

    connect(close_, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    connect(discard_, &QPushButton::clicked, this, [this] { discard(); });
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(save(), "save record"); });
}

RecordInspector::~RecordInspector() = default;

void RecordInspector::setRow(GridController* grid, const QString& rowKey)
{
    if (grid == grid_ && rowKey == key_)
        return;
    // Done also when the grid stays the same and another row is chosen, or each choice would add
    // one more connection to refresh.
    if (grid_)
        disconnect(grid_, nullptr, this, nullptr);
    grid_ = grid;
    key_ = rowKey;
    // Cleared before row() is called below, since the lookup falls back on the uuid and could
    // otherwise find the previous record.
    uuid_.reset();
    gone_ = false;
    message_.reset();
    if (const GridRow* found = row())
        uuid_ = found->uuid;
    if (grid_)
        connect(grid_, &GridController::changed, this, [this] { refresh(); });
    makeForm();
}

int RecordInspector::position() const
{
    return grid_ ? rowIndex(grid_->rows(), key_, uuid_) : -1;
}

const GridRow* RecordInspector::row() const
{
    const int at = position();
    return at < 0 ? nullptr : &grid_->rows()[at];
}

// A missing row counts as dirty, as does one without a uuid. The close button is then disabled and
// the panel is left through Discard.
bool RecordInspector::dirty() const
{
    const GridRow* found = row();
    return (form_ && !form_->changes().empty()) || !found || found->dirty() || !found->uuid;
}

// The checks go from the widest to the narrowest: the whole panel, the lock on a saved row, then
// the field's own rule. That rule sees the working values, and the stored ones only when the row
// has been saved.
bool RecordInspector::readOnly(const FieldSpec& field, const GridRow& r) const
{
    if (saving_ || !grid_->editable())
        return true;
    if (r.uuid && grid_->table().rowLock(r.stored))
        return true;
    return grid_->table().readOnly(field, r.working(), r.uuid ? &r.stored : nullptr);
}

void RecordInspector::makeForm()
{
    for (FieldInput* input : inputs_)
        input->deleteLater();
    inputs_.clear();
    form_.reset();
    const GridRow* found = row();
    // Without a row there is no form, and refresh does not report the record as gone, since it
    // does so only when a form was open.
    if (!grid_ || !found)
        return refresh();
    const RecordTypePtr layout = grid_->layout();
    // The form starts from the working values, so edits already held by the grid show up again. A
    // grid without a layout gives a form without fields.
    form_ = std::make_unique<FieldForm>(orderedFields(layout ? layout->fields : std::vector<FieldSpec>{}),
                                        found->working(), grid_->codec());
    const FieldMessages errors = found->errors();
    for (const FieldSpec& field : form_->fields()) {
        auto* input = new FieldInput(field, *form_, grid_->reference(), [this] { edited(); }, memory_, found->working(),
                                     errors.value(field.key), readOnly(field, *found));
        fieldColumn_->addWidget(input);
        inputs_.push_back(input);
    }
    fieldColumn_->addStretch();
    refresh();
}

// Runs on each change in an input. When the row has left the grid nothing is written, but the form
// keeps the typed text.
void RecordInspector::edited()
{
    const int at = position();
    if (at < 0) {
        gone_ = true;
        refresh();
    } else {
        for (const auto& [key, text] : form_->changes())
            grid_->setField(at, key, text);
    }
    if (onChanged)
        onChanged();
}

void RecordInspector::refresh()
{
    const GridRow* found = row();
    // Once set, this stays set until setRow chooses another row, even if the record turns up
    // again.
    gone_ = gone_ || (form_ && !found);
    const RecordTypePtr layout = grid_ ? grid_->layout() : nullptr;
    title_->setText(inspectorTitle(layout.get(), dirty()));
    // The notice of a lost record takes precedence over the message of an earlier save.
    const std::optional<QString> shown = gone_ ? std::optional(noLongerAvailable) : message_;
    error_->setVisible(shown && !shown->isEmpty());
    error_->setText(shown.value_or(QString()));
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(this).scheme.error)));
    if (found) {
        const FieldMessages errors = found->errors();
        // A field without an error gets an empty text, which clears what it showed before.
        for (FieldInput* input : inputs_)
            input->setError(errors.value(input->field().key));
    }
    // Nothing is typed while the row is being saved.
    fields_->setEnabled(!saving_);
    close_->setEnabled(!dirty() && !saving_);
    discard_->setEnabled(!saving_);
    save_->setText(saving_ ? QStringLiteral("Saving…") : QStringLiteral("Save record"));
    save_->setEnabled(!saving_ && !gone_ && grid_ && grid_->editable());
}

// Commits the row and waits for the outcome. On success the form is built anew from the saved row;
// when the grid refuses, the form stays and the row's messages are shown; an exception shows its
// own text.
QCoro::Task<> RecordInspector::save()
{
    if (saving_ || gone_ || !grid_)
        co_return;
    QPointer<RecordInspector> self(this);
    QPointer<GridController> grid = grid_;
    const QString key = key_;
    // Set before the first suspension, so a second click on Save returns at once.
    saving_ = true;
    refresh();
    try {
        auto commit = grid->commitRow(key);
        const bool saved = co_await std::move(commit);
        // The panel may have been destroyed during the wait, so its members are off limits until
        // this check has passed.
        if (!self)
            co_return;
        if (const GridRow* found = row()) {
            // A draft may have received its uuid by being saved; keeping it lets the row be found
            // by uuid later.
            uuid_ = found->uuid;
            message_ = saved ? std::nullopt : std::optional(rowMessages(*found));
        }
        // Must come before makeForm, because readOnly answers true while saving_ is set and the
        // new inputs would all be locked.
        saving_ = false;
        if (saved)
            makeForm();
        if (onChanged)
            onChanged();
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        message_ = QString::fromUtf8(failure.what());
    }
    // Checked again because onChanged runs foreign code, which may have closed the panel.
    if (self) {
        saving_ = false;
        refresh();
    }
}

void RecordInspector::discard()
{
    if (const GridRow* found = row()) {
        // A row without a uuid has no stored values to go back to, so the draft itself is removed;
        // a saved row returns to its stored values. If the row has already gone, just the closing
        // remains.
        if (!found->uuid)
            grid_->discardDraft(*found);
        else {
            grid_->revertStored(found->key);
            grid_->refresh();
        }
    }
    if (onClose)
        onClose();
}

void RecordInspector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kit::themePaper(this));
    // A line one pixel wide along the left edge sets the panel off from what is beside it.
    painter.fillRect(QRect(0, 0, 1, height()), kit::themeLine(this));
}

} // namespace drelk
