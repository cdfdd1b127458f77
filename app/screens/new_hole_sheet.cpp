/*
 * Turns a typed identifier and depth into a new hole and tells the opener whether one was written.
 * show() puts the sheet in a modal layer and waits for that layer's answer. Add, or submitting the
 * depth field, runs save(), which checks the fields, reads the investigation's holes, checks again
 * against their identifiers and then writes. Both checks go through checkNewHoleSheet(), which
 * touches no widget. saving_ spans the reading and writing, and onDone_ carries the outcome back
 * to close the layer.
 */
#include "app/screens/new_hole_sheet.h"

#include "app/data/repository.h"
#include "app/import/first_value.h"
#include "app/log/log_rules.h"
#include "app/log/next_hole_identifier.h"
#include "app/widgets/log/sheet_presentation.h"
#include "core/src/json_values.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/text_fields.h"

#include <nlohmann/json.hpp>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

// Works on plain values, with the date passed in, so the result depends on the arguments and the
// hole rules alone. save() calls it twice: first with an empty `existing` for the fields, then
// with the identifiers just read.
NewHoleRefusal checkNewHoleSheet(const QString& identifier, const QString& depth, const QString& locationType,
    const QStringList& existing, const QDate& today)
{
    // The trimmed name is both compared and stored. Typing " bh01 " while "BH01" exists gives
    // "bh01", which matches in lower case and is refused as "bh01 is already used in this
    // investigation."
    const QString name = identifier.trimmed();
    if (name.isEmpty())
        return {.message = QStringLiteral("Give the hole an identifier, such as BH01.")};
    // Not finite ("nan", "1e999") reads as no number: the document could not hold it.
    const std::optional<double> metres = kit::parseDecimal(depth.trimmed());
    // Zero passes, since it stands for a hole not yet drilled; -0.5 is refused.
    if (!metres || *metres < 0)
        return {.message = QStringLiteral("Enter the final depth in metres (0 if not yet drilled).")};
    for (const QString& other : existing)
        if (other.trimmed().toLower() == name.toLower())
            return {.message = name + QStringLiteral(" is already used in this investigation.")};
    kit::Json document = {{"identifier", kit::toStdString(name)},
        {"location_type", kit::toStdString(locationType)},
        {"status", "in_progress"},
        {"final_depth", *metres},
        {"started_at", kit::toStdString(today.toString(Qt::ISODate))}};
    // The rules see the same document that would be written, so a rule on any of its values is
    // applied before the write. Only the first problem is returned, because the sheet shows one
    // message at a time.
    const Problems problems = LogRules::location(document, true);
    if (!problems.empty())
        return {.message = problems.entries().front().second};
    // An unset message is what save() takes as leave to write the document.
    return {.document = std::move(document)};
}

// `existing` serves only to propose an identifier and is not kept. It may be out of date by the
// time Add is pressed, so save() reads the holes afresh.
NewHoleSheet::NewHoleSheet(ScreenServices services, QString investigationUuid, QString locationType,
    const QStringList& existing, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , investigationUuid_(std::move(investigationUuid))
    , locationType_(std::move(locationType))
{
    setObjectName(QStringLiteral("new-hole-sheet"));
    const bool pit = locationType_ == QLatin1String("trial_pit");
    auto* column = kit::column(this, 14);
    auto* heading = new QLabel(pit ? QStringLiteral("New test pit") : QStringLiteral("New borehole"), this);
    heading->setObjectName(QStringLiteral("sheet-title"));
    heading->setStyleSheet(kit::textStyle(kit::themeInk(parent), 20, 600));
    column->addWidget(heading);
    // The submit handler reaches depth_ through `this` when it runs, so it may be set up here
    // although depth_ is assigned further down.
    identifier_ = new kit::IosTextField(*new kit::TextController(nextHoleIdentifier(existing, locationType_), this),
        kit::InputDecoration{.label = QStringLiteral("Identifier"), .hint = pit ? QStringLiteral("TP01") : QStringLiteral("BH01")},
        kit::TextFieldOptions{.autofocus = true, .autocorrect = false, .textInputAction = kit::InputAction::next,
            .onSubmitted = [this](const QString&) { depth_->field()->setFocus(Qt::TabFocusReason); }},
        this);
    identifier_->setObjectName(QStringLiteral("identifier"));
    column->addWidget(identifier_);
    depth_ = new kit::IosTextField(*new kit::TextController(QString(), this),
        kit::InputDecoration{.label = QStringLiteral("Final depth (m)"), .hint = QStringLiteral("0.00")},
        kit::TextFieldOptions{.keyboardType = kit::KeyboardType::number, .textInputAction = kit::InputAction::done,
            .onSubmitted = [this](const QString&) {
                if (!saving_)
                    kit::runDetached(save(), "Adding a hole");
            }},
        this);
    depth_->setObjectName(QStringLiteral("final-depth"));
    column->addWidget(depth_);
    message_ = new kit::MessageBox(std::nullopt, true, this);
    column->addWidget(message_);
    add_ = new kit::AppButton(QStringLiteral("Add"), [this] { kit::runDetached(save(), "Adding a hole"); }, true, this);
    add_->setObjectName(QStringLiteral("add"));
    column->addWidget(add_);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setFlat(true);
    cancel_->setMinimumHeight(40);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;") + kit::textStyle(kit::themeAccent(parent), 17)
        + QStringLiteral("}"));
    // The callback is tested first because calling an empty std::function throws.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onDone_)
            onDone_(false);
    });
    column->addWidget(cancel_);
}

QLineEdit* NewHoleSheet::identifierField() const
{
    return identifier_->field();
}

QLineEdit* NewHoleSheet::depthField() const
{
    return depth_->field();
}

// Keeps the flag and the button in step. save() must call this with false on each path that leaves
// the sheet open after saving began, or Add would stay disabled.
void NewHoleSheet::setSaving(bool saving)
{
    saving_ = saving;
    add_->setEnabled(!saving);
    add_->setText(saving ? QStringLiteral("Adding…") : QStringLiteral("Add"));
}

QCoro::Task<> NewHoleSheet::save()
{
    // One save at a time: a second Add or submit while one runs would pass the same
    // check and make a second hole.
    if (saving_)
        co_return;
    // The sheet can be destroyed while this coroutine is suspended. The QPointer then turns null,
    // so it is tested after each co_await before a member is touched.
    QPointer<NewHoleSheet> self(this);
    // Both texts are copied before the first suspension, so the two checks and the write use the
    // same input even if the user types meanwhile.
    const QString identifier = identifier_->controller().text();
    const QString depth = depth_->controller().text();
    // The field checks come first, so that a sheet failing them reads no holes.
    NewHoleRefusal check = checkNewHoleSheet(identifier, depth, locationType_, {}, QDate::currentDate());
    // saving_ is not yet set here, so this refusal has nothing to reset.
    if (check.message) {
        message_->setText(check.message, true);
        co_return;
    }
    setSaving(true);
    // These locals live in the coroutine's frame, so the write can go on using them after the
    // sheet itself is gone.
    Repository& repository = services_.repository;
    const QString investigation = investigationUuid_;
    try {
        auto reading = firstLocations(repository, investigation);
        const std::vector<LocationOnDevice> holes = co_await std::move(reading);
        if (!self)
            co_return;
        QStringList existing;
        for (const LocationOnDevice& hole : holes)
            existing << hole.identifier();
        // Catches a hole that came after the sheet opened: if BH02 was proposed and another BH02
        // has been added since, this check refuses it.
        check = checkNewHoleSheet(identifier, depth, locationType_, existing, QDate::currentDate());
        if (check.message) {
            message_->setText(check.message, true);
            setSaving(false);
            co_return;
        }
        auto writing = repository.createLocation(investigation, check.document);
        co_await std::move(writing);
    } catch (const std::exception& failure) {
        // A failed read and a failed write both end here. The sheet stays open with its text and
        // Add enabled, so the user can try again.
        if (self) {
            message_->setText(QStringLiteral("Not saved: ") + QString::fromUtf8(failure.what()), true);
            setSaving(false);
        }
        co_return;
    }
    // The hole is already written at this point; a sheet that has gone only misses the callback.
    // On success saving_ stays true, so this sheet cannot start a second save while it closes.
    if (!self)
        co_return;
    if (onDone_)
        onDone_(true);
}

// The strings and the list are taken by value because a coroutine copies such parameters into its
// frame, where they outlast the caller's own.
QCoro::Task<bool> NewHoleSheet::show(QWidget* context, ScreenServices services, QString investigationUuid,
    QString locationType, QStringList existing)
{
    QPointer<kit::ModalLayer> layer = new kit::ModalLayer(context, kit::ModalLayer::Placement::bottom);
    layer->setObjectName(QStringLiteral("new-hole-layer"));
    layer->setCardRadius(16);
    layer->setMaximumCardWidth(560);
    auto* column = layer->content();
    column->setContentsMargins(20, 16, 20, 0);
    auto* sheet = new NewHoleSheet(services, std::move(investigationUuid), std::move(locationType), existing, layer->card());
    // The answer is 1 for a written hole and 0 for Cancel.
    sheet->setOnDone([l = layer.data()](bool added) { l->finish(added ? 1 : 0); });
    column->addWidget(sheet);
    // Stays above the on-screen keyboard.
    column->addWidget(new KeyboardSpace(layer->card()));
    layer->place();
    layer->show();
    layer->raise();
    sheet->identifierField()->setFocus(Qt::OtherFocusReason);
    // Typing replaces the proposed identifier; the arrow keys keep it.
    sheet->identifierField()->selectAll();
    auto answering = layer->answer();
    const std::optional<int> answer = co_await std::move(answering);
    // An empty answer compares unequal to 1, so a layer that ends without a value also gives
    // false.
    co_return answer == 1;
}

} // namespace drelk
