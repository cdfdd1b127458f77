/*
 * Edits one material symbol, new or existing, in a dialog and sends it to the server. The inputs
 * write straight into the JSON in value_ and then call changed, which updates the sample and what
 * is visible and enabled. save validates the texts, posts or puts value_, schedules a sync and
 * closes the dialog with true; on failure the editor stays open with a message. Pattern settings
 * live in the nested recipe object and are hidden and left unchecked while it names a standard
 * symbol.
 */
#include "app/desktop/settings/symbol_editor.h"

#include "app/desktop/settings/material_symbols_model.h"
#include "app/desktop/settings/settings_parts.h"
#include "app/desktop/settings/symbol_sample.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace drelk {

namespace {

// The combo box is filled in this order and its index is used to read the style back, so both must
// keep using this list. Index 0, none, is also what an unknown style shows as.
const QStringList styles {"none", "diagonal", "crosshatch", "vertical", "horizontal", "dots", "circles", "organic"};

bool namesStandard(const kit::Json& recipe)
{
    const auto name = kit::readString(recipe, "standard_symbol");
    return name && !name->isEmpty();
}

} // namespace

// Whether symbol is given decides between adding and modifying. Signals are connected after the
// inputs have their first values, since changed uses widgets that are made further down; the call
// at the end sets the first state.
SymbolEditor::SymbolEditor(kit::OfficeDialog& dialog, SettingsServices services, std::optional<kit::Json> symbol,
                           QStringList standardSymbols)
    : dialog_(dialog), services_(services), adding_(!symbol), value_(symbolValue(symbol ? &*symbol : nullptr))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(adding_ ? QStringLiteral("Add material symbol") : QStringLiteral("Modify material symbol"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);

    auto* form = new QWidget;
    form->setFixedWidth(520);
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 10, 0);
    rows->setSpacing(8);
    sample_ = new SymbolSample(value_);
    sample_->setFixedHeight(70);
    rows->addWidget(sample_);
    rows->addWidget(makeField(symbolField("code", false), adding_,
                              adding_ ? QString() : QStringLiteral("Stable code used by existing logs")));
    rows->addWidget(makeField(symbolField("name", false), true));
    rows->addWidget(makeField(symbolField("category", false), true));
    rows->addWidget(makeField(symbolField("default_colour", false), true));

    standard_ = new QComboBox;
    standard_->addItem(QStringLiteral("Custom pattern"), QString());
    // The list shows spaces for underscores, but the item data keeps the exact name for findData
    // and the recipe.
    for (const QString& name : standardSymbols)
        standard_->addItem(QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')), name);
    const int chosen = standard_->findData(kit::textOr(value_["recipe"], "standard_symbol"));
    // findData gives -1 for a name that is not in the list; max turns that into the first entry.
    standard_->setCurrentIndex(std::max(chosen, 0));
    auto* standardLabel = new QLabel(QStringLiteral("Symbol"));
    standardLabel->setProperty("officeRole", "fieldLabel");
    rows->addWidget(standardLabel);
    rows->addWidget(standard_);
    // activated comes from the user's choice and not from setCurrentIndex, so merely opening a
    // symbol does not mark it as customised.
    connect(standard_, &QComboBox::activated, this, [this](int index) {
        const QString name = standard_->itemData(index).toString();
        value_["recipe"]["standard_symbol"] = name.isEmpty() ? kit::Json(nullptr) : kit::Json(name.toStdString());
        value_["recipe"]["customised_from_standard"] = true;
        changed();
    });

    custom_ = new QWidget;
    auto* customRows = new QVBoxLayout(custom_);
    customRows->setContentsMargins(0, 0, 0, 0);
    customRows->setSpacing(8);
    auto* styleLabel = new QLabel(QStringLiteral("Pattern style"));
    styleLabel->setProperty("officeRole", "fieldLabel");
    style_ = new QComboBox;
    style_->addItems(styles);
    style_->setCurrentIndex(std::max(int(styles.indexOf(kit::textOr(value_["recipe"], "style"))), 0));
    connect(style_, &QComboBox::activated, this, [this](int index) {
        value_["recipe"]["style"] = styles[index].toStdString();
        value_["recipe"]["customised_from_standard"] = true;
        changed();
    });
    customRows->addWidget(styleLabel);
    customRows->addWidget(style_);
    for (const char* key : {"spacing", "angle", "stroke_width", "dot_size", "stroke_colour"})
        customRows->addWidget(makeField(symbolField(key, true), true));
    rows->addWidget(custom_);
    rows->addWidget(makeField(symbolField("sort_order", false), true));
    active_ = new QCheckBox(QStringLiteral("Active"));
    // contains is asked first because operator[] on a non-const object would insert a missing
    // member as null.
    active_->setChecked(value_.contains("is_active") && value_["is_active"] == true);
    connect(active_, &QCheckBox::toggled, this, [this](bool on) {
        value_["is_active"] = on;
        changed();
    });
    rows->addWidget(active_);
    error_ = settingsError(&dialog_);
    rows->addWidget(error_);
    rows->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    setScrolled(scroll, form);
    scroll->viewport()->setAutoFillBackground(false);
    form->setAutoFillBackground(false);
    scroll->setFixedWidth(540);
    // Measured after the rows are in and before changed can hide the pattern fields. A form
    // wanting 400 pixels gets a minimum of 400, one wanting 900 gets 560 and can scroll.
    scroll->setMinimumHeight(std::min(form->sizeHint().height(), 560));
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    save_ = new QPushButton(QStringLiteral("Save"));
    save_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(save(), "material symbol"); });
    changed();
}

// Returns a reference into value_, so writes through it land in the edited symbol.
kit::Json& SymbolEditor::target(const SymbolField& field) { return field.recipe ? value_["recipe"] : value_; }

// Builds the label, input, message line and optional note, and registers the input in fields_ for
// validate. The field is kept by address there and in the signal handler, so it has to outlive the
// editor.
QWidget* SymbolEditor::makeField(const SymbolField& field, bool enabled, const QString& note)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new QLabel(field.label);
    label->setProperty("officeRole", "fieldLabel");
    const kit::Json& holder = target(field);
    const kit::Json* current = holder.contains(field.key) ? &holder[field.key] : nullptr;
    auto* edit = new QLineEdit(current && !current->is_null() ? kit::jsonText(*current) : QString());
    edit->setEnabled(enabled);
    edit->setAccessibleName(field.label);
    auto* message = settingsError(&dialog_);
    column->addWidget(label);
    column->addWidget(edit);
    column->addWidget(message);
    if (!note.isEmpty())
        column->addWidget(settingsNote(note));
    fields_.push_back({&field, edit, message});
    connect(edit, &QLineEdit::textChanged, this, [this, &field](const QString& text) {
        // Each edit is stored at once, valid or not; validate checks the text itself when saving.
        target(field)[field.key] = symbolFieldValue(field, text);
        if (field.recipe)
            value_["recipe"]["customised_from_standard"] = true;
        changed();
    });
    return box;
}

// Brings the widgets in line with value_ and saving_; call it after changing either.
void SymbolEditor::changed()
{
    sample_->setSymbol(value_);
    custom_->setVisible(!namesStandard(value_["recipe"]));
    cancel_->setEnabled(!saving_);
    save_->setEnabled(!saving_);
    save_->setText(saving_ ? QStringLiteral("Saving…") : QStringLiteral("Save"));
}

bool SymbolEditor::validate()
{
    // The loop does not stop at the first failure, so the checked fields show their messages
    // together, and one that passes has its old message cleared.
    bool passed = true;
    for (const Field& field : fields_) {
        // Hidden pattern fields are not part of the form while a standard symbol is chosen.
        if (field.field->recipe && !custom_->isVisibleTo(this))
            continue;
        const std::optional<QString> message = checkSymbolField(*field.field, field.edit->text());
        showSettingsError(field.message, message.value_or(QString()));
        passed = passed && !message;
    }
    return passed;
}

QCoro::Task<> SymbolEditor::save()
{
    if (!validate())
        co_return;
    // Becomes null when the editor is deleted; after the wait, members may be touched only once it
    // has been checked.
    QPointer<SymbolEditor> self(this);
    // The engine outlives the editor, which may close while the server answers.
    kit::SyncEngine& sync = services_.sync;
    // Set before the request starts: changed then disables Save, so a second click cannot send the
    // symbol twice.
    saving_ = true;
    showSettingsError(error_, QString());
    changed();
    try {
        std::optional<QString> path = QStringLiteral("/material-symbols");
        QByteArray method = "POST";
        if (!adding_) {
            // Only a uuid that parses goes into the path.
            const QUuid uuid = QUuid::fromString(kit::textOr(value_, "uuid"));
            // Caught by the handler below, so no request is sent and the editor stays open.
            if (uuid.isNull())
                throw kit::ApiException(QStringLiteral("This symbol has no valid identifier and cannot be saved."));
            // QUuid::toString adds braces by default, which do not belong in the path.
            path = *path + QLatin1Char('/') + uuid.toString(QUuid::WithoutBraces);
            method = "PUT";
        }
        auto sending = services_.api.request(*path, kit::jsonRequest(method, value_));
        co_await std::move(sending);
        // The server has answered without an error by now, so the sync is wanted even if the
        // editor was closed meanwhile.
        sync.scheduleSync();
        if (self)
            dialog_.closeWith(true);
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        // After a success saving_ stays set while the dialog closes; here the buttons must come
        // back for another try.
        saving_ = false;
        const auto* api = dynamic_cast<const kit::ApiException*>(&failure);
        showSettingsError(error_, api ? symbolSaveFailure(*api) : kit::failureText(failure));
        changed();
    }
}

QCoro::Task<bool> showSymbolEditor(QWidget* context, SettingsServices services, std::optional<kit::Json> symbol,
                                   QStringList standardSymbols)
{
    // The builder captures copies, but SettingsServices holds references, so the services
    // themselves must live as long as the dialog.
    auto shown = kit::showOfficeDialog<bool>(context, [services, symbol, standardSymbols](kit::OfficeDialog& dialog) {
        return new SymbolEditor(dialog, services, symbol, standardSymbols);
    });
    const std::optional<bool> saved = co_await std::move(shown);
    // A dialog that ends without a result counts as not saved.
    co_return saved.value_or(false);
}

} // namespace drelk
