/*
 * Edits a hole's header fields in a dialog and stores the ones that really changed. The
 * constructor takes the field groups from the hole's type and the reference data and puts the
 * fields into one form; build turns them into inputs that write into that form. save collects the
 * form's edits and passes them through planHeaderSave, which parses and checks them without
 * storing anything, then either shows the errors or writes the plan and schedules a sync. The
 * object has to be owned by a shared_ptr, which the save callback and the coroutine rely on.
 */
#include "app/desktop/preview/header_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/preview/field_form.h"
#include "app/desktop/preview/field_grid.h"
#include "app/desktop/preview/field_input.h"
#include "app/desktop/preview/form_dialog_frame.h"
#include "app/grid/cell_codec.h"
#include "app/grid/tables/hole_table.h"
#include "app/log/record_preparation.h"
#include "app/log/reference_store.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

// A missing value and a JSON null compare as equal, since both become null here. Wrapping the two
// in one-key objects lets changedAttributes decide what counts as a change.
bool sameValue(const Json* a, const Json* b)
{
    const Json before = {{"value", a ? *a : Json()}};
    const Json after = {{"value", b ? *b : Json()}};
    return changedAttributes(before, after).empty();
}

} // namespace

// Works on a copy of the stored data, so a failed check leaves the hole as it was. On an error the
// plan comes back with errors and no changes; otherwise it lists the changed fields in group
// order, not in the order of editing.
HeaderSavePlan planHeaderSave(const std::vector<HeaderGroup>& groups, const LocationOnDevice& hole,
                              const std::optional<QString>& coordinateSystem,
                              const std::vector<std::pair<QString, QString>>& formChanges, const CellCodec& codec)
{
    const Json stored = hole.data();
    Json working = stored;
    working["investigation_uuid"] = kit::toStdString(hole.location.investigationUuid);
    // The table is given a list holding just the hole's own investigation, with the coordinate
    // system passed in by the caller.
    const HoleTable table([entry = InvestigationEntry{.uuid = hole.location.investigationUuid,
                                                      .label = QString(),
                                                      .coordinateSystem = coordinateSystem,
                                                      .editable = true}] {
        return std::make_shared<const std::vector<InvestigationEntry>>(std::vector<InvestigationEntry>{entry});
    });
    std::vector<const FieldSpec*> fields;
    for (const HeaderGroup& group : groups)
        for (const FieldSpec& field : group.fields)
            fields.push_back(&field);
    const auto fieldOf = [&fields](const QString& key) -> const FieldSpec* {
        for (const FieldSpec* field : fields)
            if (field->key == key)
                return field;
        return nullptr;
    };
    HeaderSavePlan plan;
    for (const auto& [key, text] : formChanges) {
        const FieldSpec* field = fieldOf(key);
        if (!field)
            continue;
        const ParsedCell parsed = codec.parse(*field, text);
        // An error doesn't end the loop, so one attempt reports the problems of several fields
        // together.
        if (parsed.error)
            plan.errors.set(key, *parsed.error);
        CellCodec::write(working, key, parsed.value);
        // A fresh copy for each edit, since afterSet takes a non-const pointer. The base it gets
        // is thus the stored data, not the result of earlier edits.
        Json before = stored;
        table.afterSet(working, key, false, &before, codec.reference.get());
    }
    plan.errors.merge(LogRules::location(working, false));
    if (!plan.errors.empty())
        return plan;
    // Compares the edited fields and the others alike, because afterSet is handed the whole record
    // and can alter other keys. A field edited back to its stored value drops out.
    for (const FieldSpec* field : fields) {
        const Json* before = field->read(stored);
        const Json* after = field->read(working);
        if (sameValue(before, after))
            continue;
        // A missing or null result becomes nullopt, so a cleared field is still listed as a
        // change.
        plan.changes.emplace_back(field->key, after && !after->is_null() ? std::optional<Json>(*after) : std::nullopt);
    }
    return plan;
}

HoleHeaderDialog::HoleHeaderDialog(PreviewServices services, LocationOnDevice hole,
                                   std::optional<QString> coordinateSystem, std::optional<QString> focus)
    : services_(services), hole_(std::move(hole)), coordinateSystem_(std::move(coordinateSystem)),
      focus_(std::move(focus))
{
    const std::shared_ptr<const Reference> reference = services_.reference.reference();
    groups_ = holeHeaderGroups(hole_.type(), reference ? workspaceHeaderFields(*reference) : CustomHeaderFields{});
    codec_ = std::make_unique<CellCodec>(reference);
    std::vector<FieldSpec> all;
    for (const HeaderGroup& group : groups_)
        all.insert(all.end(), group.fields.begin(), group.fields.end());
    form_ = std::make_unique<FieldForm>(std::move(all), hole_.data(), *codec_);
}

HoleHeaderDialog::~HoleHeaderDialog() = default;

FormDialogFrame* HoleHeaderDialog::frame() const
{
    return frame_.data();
}

bool HoleHeaderDialog::readOnly() const
{
    return kit::flag(hole_.data(), "is_locked") || hole_.heldElsewhere();
}

QString HoleHeaderDialog::subtitle() const
{
    if (hole_.heldElsewhere()) {
        const QString device = hole_.claim ? hole_.claim->deviceName.value_or(QString()).trimmed() : QString();
        return QStringLiteral("Read-only: being logged on ") +
               (device.isEmpty() ? QStringLiteral("another computer") : device);
    }
    if (readOnly())
        return QStringLiteral("Read-only: locked in the office");
    return QStringLiteral("Printed at the top of every sheet");
}

FieldInput* HoleHeaderDialog::input(const QString& key) const
{
    for (FieldInput* input : inputs_)
        if (input->field().key == key)
            return input;
    return nullptr;
}

QWidget* HoleHeaderDialog::build(kit::OfficeDialog& dialog)
{
    dialog_ = &dialog;
    inputs_.clear();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const bool locked = readOnly();
    const std::shared_ptr<const Reference> reference = services_.reference.reference();
    for (const HeaderGroup& group : groups_) {
        auto* heading = new QLabel(group.name.toUpper());
        heading->setProperty("officeRole", "helper");
        heading->setFont(kit::themeFont(heading, 11, 600));
        column->addWidget(heading);
        std::vector<QWidget*> views;
        std::vector<bool> wide;
        for (const FieldSpec& field : group.fields) {
            // The identifier is fixed as soon as the hole has a server id, even when the rest may
            // be edited.
            const bool fixed =
                locked || (field.key == QLatin1String("identifier") && hole_.location.serverId.has_value());
            // Edits need no callback, as save asks the form for its changes. The null memory means
            // there is no legend button.
            auto* input = new FieldInput(field, *form_, reference, [] {}, nullptr, Json::object(),
                                         errors_.value(field.key), fixed);
            inputs_.push_back(input);
            views.push_back(input);
            wide.push_back(field.kind == FieldKind::longText);
        }
        column->addWidget(new FieldGrid(views, wide));
        column->addSpacing(8);
    }
    frame_ = new FormDialogFrame(hole_.identifier() + QStringLiteral(" \u00B7 header"), subtitle(), std::nullopt, body,
                                 {}, {}, [weak = weak_from_this()] {
                                     // The frame keeps just a weak pointer, so the callback
                                     // doesn't hold the dialog object alive. save then takes a
                                     // shared one, which keeps the object through the write even
                                     // if the window is closed meanwhile.
                                     if (auto self = weak.lock())
                                         kit::runDetached(save(self), "hole header save");
                                 },
                                 [this] { dialog_->dismiss(); }, busy_);
    if (focus_)
        QTimer::singleShot(0, frame_, [this] {
            if (QWidget* target = form_->focusTarget(*focus_))
                target->setFocus(Qt::OtherFocusReason);
        });
    return frame_;
}

QCoro::Task<> HoleHeaderDialog::save(std::shared_ptr<HoleHeaderDialog> self)
{
    if (self->busy_ || !self->frame_)
        co_return;
    const std::vector<std::pair<QString, QString>> changes = self->form_->changes();
    if (changes.empty() || self->readOnly()) {
        self->dialog_->dismiss();
        co_return;
    }
    const HeaderSavePlan plan = planHeaderSave(self->groups_, self->hole_, self->coordinateSystem_, changes, *self->codec_);
    self->errors_ = plan.errors;
    // Inputs without an error get an empty optional, which removes a message left by an earlier
    // attempt.
    for (FieldInput* input : self->inputs_)
        input->setError(self->errors_.value(input->field().key));
    if (!self->errors_.empty()) {
        self->frame_->setMessage(QStringLiteral("Not saved: ") + self->errors_.entries().front().second);
        co_return;
    }
    // Set before the write starts: a second save during the co_await returns at the top.
    self->busy_ = true;
    self->frame_->setBusy(true);
    self->frame_->setMessage(std::nullopt);
    try {
        auto writing = self->services_.repository.updateLocationKeys(self->hole_.location.uuid, plan.changes);
        co_await std::move(writing);
    } catch (const std::exception& error) {
        // A failed write is told in the footer; the dialog stays open for another try.
        self->busy_ = false;
        if (self->frame_) {
            self->frame_->setBusy(false);
            self->frame_->setMessage(QStringLiteral("Not saved: ") + QString::fromUtf8(error.what()));
        }
        co_return;
    }
    // Reached even if the dialog was closed during the write, because the stored change still has
    // to be synced.
    self->services_.sync.scheduleSync();
    // frame_ is tested first, since dialog_ is a plain pointer and can be used only while the
    // widgets exist.
    if (self->frame_ && !self->dialog_->isFinished())
        self->dialog_->dismiss();
}

QCoro::Task<> showHoleHeaderDialog(QWidget* context, LocationOnDevice hole, PreviewServices services,
                                   std::optional<QString> coordinateSystem, std::optional<QString> focus)
{
    auto dialog = std::make_shared<HoleHeaderDialog>(services, std::move(hole), std::move(coordinateSystem),
                                                     std::move(focus));
    // The builder lambda and this coroutine both hold the shared pointer, which keeps the object
    // alive while the dialog is shown. The bool result is not used.
    auto shown = showDesktopDialog<bool>(context, [dialog](kit::OfficeDialog& office) { return dialog->build(office); });
    co_await std::move(shown);
}

} // namespace drelk
