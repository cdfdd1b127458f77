/*
 * Shows the server's log sheet settings as one scrolled form and sends them back as one document.
 * load fills form_ from the answer, rebuild makes a fresh widget tree from form_, and each input
 * writes its change straight back into form_, so save sends form_ and never reads the widgets. Row
 * handlers find their row by index, so adding or removing a row must be followed by rebuild. The
 * server calls are detached coroutines that may outlast the dialog: after a co_await they check a
 * QPointer before they touch a member.
 */
#include "app/desktop/settings/log_sheet_settings_dialog.h"

#include "app/desktop/settings/log_template_editor.h"
#include "app/desktop/settings/settings_parts.h"
#include "app/log/reference.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/detached_task.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Given to settingsFailure by both load and save, so a lost connection is worded the same way in
// either step.
const QString settingsOfflineText = QStringLiteral("The log sheet settings are kept on the server: connect and try again.");

QLabel* fieldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("officeRole", "fieldLabel");
    return label;
}

// A labelled field above its input.
QWidget* labelled(const QString& label, QWidget* input, QLabel* note = nullptr)
{
    // Made without a parent: the layout makes the box the parent of label, input and note, and the
    // layout the box is added to takes the box. Deleting the form therefore deletes every field in
    // it.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(fieldLabel(label));
    column->addWidget(input);
    if (note)
        column->addWidget(note);
    return box;
}

QLineEdit* line(const QString& text, bool editable, int width = 0)
{
    auto* edit = new QLineEdit(text);
    // Read-only rather than disabled, so a user who may not edit can still select and copy the
    // text.
    edit->setReadOnly(!editable);
    // A width of 0 leaves the size to the layout; the short code fields pass a fixed width such as
    // 100.
    if (width > 0)
        edit->setFixedWidth(width);
    return edit;
}

QToolButton* removeButton(const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setText(QStringLiteral("✕"));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    return button;
}

} // namespace

LogSheetSettingsDialog::LogSheetSettingsDialog(kit::OfficeDialog& dialog, SettingsServices services)
    : dialog_(dialog), services_(services)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Log sheet settings"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);

    // Spinner and scroll area share this fixed box and only one of them is shown at a time, so the
    // dialog keeps its size when the answer arrives.
    auto* area = new QWidget;
    area->setFixedSize(560, 480);
    auto* inside = new QVBoxLayout(area);
    inside->setContentsMargins(0, 0, 0, 0);
    spinner_ = new kit::ActivitySpinner;
    inside->addWidget(spinner_, 0, Qt::AlignCenter);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->hide();
    inside->addWidget(scroll_);
    column->addWidget(area);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    error_ = settingsError(&dialog_);
    actions->addWidget(error_, 1);
    actions->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    // Made without a text: refreshActions gives it one, which is why that runs before the
    // constructor ends.
    save_ = new QPushButton;
    save_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(save(), "log sheet settings"); });
    refreshActions();
    // A QCoro task runs at once up to its first suspension, so load can reach rebuild or
    // refreshActions before the constructor returns. It has to stay last, after every widget those
    // two use has been made.
    kit::runDetached(load(false), "log sheet settings");
}

void LogSheetSettingsDialog::refreshActions()
{
    // Cancel and Save are both off while a save is under way, so a second save cannot be started
    // from here and Cancel cannot close the dialog under the first.
    cancel_->setEnabled(!saving_);
    save_->setEnabled(form_.canEdit && !saving_);
    save_->setText(saving_ ? QStringLiteral("Saving…") : QStringLiteral("Save for the workspace"));
    showSettingsError(error_, errorText_);
}

// The flag does not gate saving or closing. Only load(true) reads it, to decide whether a fresh
// answer may replace the form.
void LogSheetSettingsDialog::edited() { dirty_ = true; }

QCoro::Task<> LogSheetSettingsDialog::load(bool keepEdits)
{
    QPointer<LogSheetSettingsDialog> self(this);
    try {
        auto asking = services_.api.request(QStringLiteral("/log-sheet-settings"));
        const kit::Json answer = co_await std::move(asking);
        // The dialog may have been deleted during the wait, and then even loading_ is gone; the
        // coroutine ends without touching a member.
        if (!self)
            co_return;
        SheetSettingsForm fresh = SheetSettingsForm::fromAnswer(answer);
        loading_ = false;
        if (keepEdits && dirty_) {
            // Unsaved edits stay: only the sheet layouts (the editor may have made one) change.
            form_.templateNames = fresh.templateNames;
            // Refills the one combo box and leaves the other inputs standing, so cursor, focus and
            // typed text survive. Without unsaved edits the whole form is replaced instead.
            fillLayouts();
        } else {
            form_ = std::move(fresh);
            dirty_ = false;
            rebuild();
        }
    } catch (const kit::ApiException& failure) {
        if (!self)
            co_return;
        loading_ = false;
        errorText_ = settingsFailure(failure, settingsOfflineText);
        // Turns Save off as well, through refreshActions. After a failed first load form_ holds
        // only its defaults, and these must not be sent over the settings on the server.
        form_.canEdit = false;
        rebuild();
    }
    refreshActions();
}

// Replaces the whole form with one made from form_ and keeps the scroll position. Call it after
// any change to the number of rows or to a value that other inputs show; plain typing needs no
// rebuild, as the input already holds the new text.
void LogSheetSettingsDialog::rebuild()
{
    // The old form may hold the button whose click asked for this: it goes once that ends.
    const int at = scroll_->verticalScrollBar()->value();
    // takeWidget hands ownership back to the caller, so the old form must be deleted here; setting
    // a new widget would not find it any more.
    if (QWidget* old = scroll_->takeWidget())
        old->deleteLater();
    setScrolled(scroll_, makeForm());
    scroll_->verticalScrollBar()->setValue(at);
    spinner_->setVisible(loading_);
    scroll_->setVisible(!loading_);
}

// Fills the combo box from form_.templateNames and selects form_.templateKey. makeForm calls it
// for a new box, load for the one already on screen.
void LogSheetSettingsDialog::fillLayouts()
{
    // layouts_ is a QPointer and is null before the first form has been made; there is nothing to
    // fill then, and makeForm will do it later.
    if (!layouts_)
        return;
    // clear, addItem and setCurrentIndex would each report index changes; the blocker keeps the
    // refill silent until the method ends.
    const QSignalBlocker quiet(layouts_.data());
    layouts_->clear();
    for (const auto& [key, name] : form_.templateNames)
        layouts_->addItem(name, key);
    // findData gives -1 for a key that is not in the list, which leaves the box with no selection;
    // form_.templateKey itself stays as it was.
    layouts_->setCurrentIndex(layouts_->findData(form_.templateKey));
}

// Builds all inputs from form_ and connects them. Texts are set before the signals are connected,
// so building a form does not mark it as edited.
QWidget* LogSheetSettingsDialog::makeForm()
{
    const bool editable = form_.canEdit;
    auto* form = new QWidget;
    form->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 12, 12);
    column->setSpacing(6);
    auto* intro = new QLabel(QStringLiteral(
        "Printed on every log sheet in the workspace. Saved for the whole workspace by an administrator."));
    intro->setWordWrap(true);
    column->addWidget(intro);

    layouts_ = new QComboBox;
    layouts_->setEnabled(editable);
    fillLayouts();
    // activated comes only from the user's choice, not from setCurrentIndex. The rebuild is needed
    // because the code fields further down show the chosen layout's built-in codes as their
    // placeholders.
    connect(layouts_, &QComboBox::activated, this, [this](int index) {
        const QString key = layouts_->itemData(index).toString();
        if (!key.isEmpty()) {
            form_.templateKey = key;
            edited();
            rebuild();
        }
    });
    column->addWidget(labelled(QStringLiteral("Sheet layout"), layouts_,
                               settingsNote(QStringLiteral("The layout, headings and wording every log sheet prints with."))));
    auto* editTemplates = new QPushButton(QStringLiteral("Edit sheet templates…"));
    editTemplates->setFlat(true);
    // The local button hides the method of the same name, so the call needs "this->". The button
    // works without edit rights too.
    connect(editTemplates, &QPushButton::clicked, this, [this] { kit::runDetached(this->editTemplates(), "sheet templates"); });
    column->addWidget(editTemplates, 0, Qt::AlignLeft);

    auto* footnote = new QPlainTextEdit(form_.footnote);
    footnote->setPlaceholderText(QStringLiteral("This log should be read in conjunction with the accompanying standard notes."));
    footnote->setReadOnly(!editable);
    // Two lines of text plus 22 pixels: with a line spacing of 16 the box is 54 high. Longer
    // footnotes scroll inside it.
    footnote->setFixedHeight(footnote->fontMetrics().lineSpacing() * 2 + 22);
    connect(footnote, &QPlainTextEdit::textChanged, this, [this, footnote] {
        form_.footnote = footnote->toPlainText();
        edited();
    });
    column->addWidget(labelled(QStringLiteral("Footnote"), footnote));

    column->addWidget(settingsHeading(QStringLiteral("Sample codes")));
    column->addWidget(settingsNote(QStringLiteral(
        "How each sample type prints in the Sample column (\"BH1_0.4-0.5 D\"). AS 1726 codes unless changed.")));
    auto* samples = new QGridLayout;
    samples->setHorizontalSpacing(12);
    samples->setVerticalSpacing(4);
    int row = 0;
    // sampleCodes and defaultSampleCodes run in parallel: entry i of both belongs to the same
    // sample type, so the defaults must be at least as long and in the same order.
    for (size_t i = 0; i < form_.sampleCodes.size(); ++i) {
        const QString type = form_.sampleCodes[i].first;
        const QString standard = form_.defaultSampleCodes[i].second;
        auto* code = line(form_.sampleCodes[i].second, editable, 100);
        auto* note = settingsNote(QStringLiteral("AS 1726: ") + standard);
        note->setVisible(code->text() != standard);
        // The standard code is shown only while the typed one differs from it: with a standard of
        // "D", typing "DS" shows the note and going back to "D" hides it. The note lives in the
        // same form as the field, so the captured pointer lasts as long as the signal can come.
        connect(code, &QLineEdit::textChanged, this, [this, i, note, standard](const QString& text) {
            form_.sampleCodes[i].second = text;
            note->setVisible(text != standard);
            edited();
        });
        auto* cell = new QWidget;
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(1);
        stack->addWidget(code);
        stack->addWidget(note);
        auto* name = new QLabel(SheetSettingsForm::sampleTypeName(type));
        // As high as the input alone, so the name lines up with the code field and does not move
        // when the note below it appears.
        name->setFixedHeight(code->sizeHint().height());
        samples->addWidget(name, row, 0, Qt::AlignTop | Qt::AlignLeft);
        samples->addWidget(cell, row++, 1, Qt::AlignLeft);
    }
    samples->setColumnStretch(2, 1);
    column->addLayout(samples);

    for (size_t g = 0; g < form_.codes.size(); ++g) {
        const QString group = form_.codes[g].group;
        // Every group other than "defect" is worded and labelled as weathering, so a third kind of
        // group would need its own case here.
        const bool defects = group == QStringLiteral("defect");
        column->addWidget(settingsHeading(defects ? QStringLiteral("Defect codes") : QStringLiteral("Weathering codes")));
        column->addWidget(settingsNote(
            defects ? QStringLiteral("How each defect type prints (\"2.78: JT, 70°\"). Blank prints the sheet's own code.")
                    : QStringLiteral("How each weathering grade prints. Blank prints the sheet's own (the RMS sheet "
                                     "prints XW as EW).")));
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(4);
        for (size_t v = 0; v < form_.codes[g].codes.size(); ++v) {
            const QString value = form_.codes[g].codes[v].first;
            const QString label = defects ? Vocab::label(value)
                                          : value + QStringLiteral(" · ") + SheetSettingsForm::weatheringName(value);
            auto* code = line(form_.codes[g].codes[v].second, editable, 100);
            // The placeholder stands in an empty field and shows what prints when it is left
            // blank. It depends on the layout key at the time the form is made.
            code->setPlaceholderText(SheetSettingsForm::builtInCode(form_.templateKey, group, value));
            connect(code, &QLineEdit::textChanged, this, [this, g, v](const QString& text) {
                form_.codes[g].codes[v].second = text;
                edited();
            });
            grid->addWidget(new QLabel(label), int(v), 0);
            grid->addWidget(code, int(v), 1, Qt::AlignLeft);
        }
        grid->setColumnStretch(2, 1);
        column->addLayout(grid);
    }

    column->addWidget(settingsHeading(QStringLiteral("Placeholder check")));
    column->addWidget(settingsNote(QStringLiteral(
        "Words left in a log while waiting on an answer. A hole holding one in any printed text lists it under Checks, "
        "so it is not issued with it. Blank is no check.")));
    auto* words = line(form_.placeholders, editable);
    words->setPlaceholderText(QStringLiteral("ASK, TBC, TBA, ??"));
    connect(words, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.placeholders = text;
        edited();
    });
    column->addWidget(labelled(QStringLiteral("Words, comma separated"), words));

    column->addWidget(settingsHeading(QStringLiteral("Header fields")));
    column->addWidget(settingsNote(QStringLiteral(
        "Fields of your own in every hole's header (a permit number, a utility check), filled in under Your fields. "
        "A sheet template prints one with {hole.custom.<key>}.")));
    // Each handler keeps the index i, not a pointer to the entry: the list may move its entries
    // when it grows, and an index stays usable until rows are removed.
    for (size_t i = 0; i < form_.headerFields.size(); ++i) {
        auto* rowBox = new QHBoxLayout;
        auto* name = line(form_.headerFields[i].label, editable);
        connect(name, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            form_.headerFields[i].label = text;
            edited();
        });
        rowBox->addWidget(labelled(QStringLiteral("Name"), name), 1);
        // A field added here has no key yet, so no token can be shown for it. One with the key
        // "permit" shows {hole.custom.permit}.
        const auto& key = form_.headerFields[i].key;
        auto* token = settingsNote(key ? QStringLiteral("{hole.custom.") + *key + QStringLiteral("}")
                                       : QStringLiteral("key made on saving"));
        token->setFixedWidth(170);
        rowBox->addWidget(token, 0, Qt::AlignBottom);
        if (editable) {
            auto* remove = removeButton(QStringLiteral("Remove this field"));
            // Removing entry 0 of three moves the others to 0 and 1, while their handlers still
            // hold 1 and 2. The rebuild makes new handlers with the right indexes; without it,
            // typing in the last row would write past the end of the list.
            connect(remove, &QToolButton::clicked, this, [this, i] {
                form_.headerFields.erase(form_.headerFields.begin() + qsizetype(i));
                edited();
                rebuild();
            });
            rowBox->addWidget(remove, 0, Qt::AlignBottom);
        }
        column->addLayout(rowBox);
    }
    if (editable) {
        auto* add = new QPushButton(QStringLiteral("Add a header field"));
        add->setFlat(true);
        connect(add, &QPushButton::clicked, this, [this] {
            // The empty entry goes at the end, so the indexes of the rows before it do not change;
            // the rebuild is there to make its inputs.
            form_.headerFields.push_back({});
            edited();
            rebuild();
        });
        column->addWidget(add, 0, Qt::AlignLeft);
    }

    column->addWidget(settingsHeading(QStringLiteral("Workspace defect types")));
    column->addWidget(settingsNote(QStringLiteral(
        "Types of your own beside AS 1726's (a drilling-induced fracture as DL, a vein as VN). Each prints as its "
        "code, and the AGS file and fracture spacing treat it as the standard type it behaves as. A type in use "
        "cannot be removed.")));
    // The rows work like the header fields above, by index. Adding or removing a type changes only
    // form_; the server hears of it on saving, and Cancel drops it.
    for (size_t i = 0; i < form_.defectTypes.size(); ++i) {
        auto* rowBox = new QHBoxLayout;
        auto* code = line(form_.defectTypes[i].code, editable, 70);
        auto* name = line(form_.defectTypes[i].label, editable);
        connect(code, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            form_.defectTypes[i].code = text;
            edited();
        });
        connect(name, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            form_.defectTypes[i].label = text;
            edited();
        });
        auto* behaves = new QComboBox;
        behaves->setFixedWidth(170);
        for (const QString& value : form_.defectTypeValues)
            behaves->addItem(Vocab::label(value), value);
        // A value that is not among the offered types gives -1 and an empty box; behavesAs keeps
        // that value until the user picks another.
        behaves->setCurrentIndex(behaves->findData(form_.defectTypes[i].behavesAs));
        behaves->setEnabled(editable);
        connect(behaves, &QComboBox::activated, this, [this, i, behaves](int index) {
            form_.defectTypes[i].behavesAs = behaves->itemData(index).toString();
            edited();
        });
        rowBox->addWidget(labelled(QStringLiteral("Code"), code));
        rowBox->addWidget(labelled(QStringLiteral("Name"), name), 1);
        rowBox->addWidget(labelled(QStringLiteral("Behaves as"), behaves));
        if (editable) {
            auto* remove = removeButton(QStringLiteral("Remove this type"));
            connect(remove, &QToolButton::clicked, this, [this, i] {
                form_.defectTypes.erase(form_.defectTypes.begin() + qsizetype(i));
                edited();
                rebuild();
            });
            rowBox->addWidget(remove, 0, Qt::AlignBottom);
        }
        column->addLayout(rowBox);
    }
    if (editable) {
        auto* add = new QPushButton(QStringLiteral("Add a defect type"));
        add->setFlat(true);
        connect(add, &QPushButton::clicked, this, [this] {
            // A new type starts with "other" as the type it behaves as, so the choice has a value
            // even if the user never opens the box.
            form_.defectTypes.push_back({QString(), QString(), QStringLiteral("other")});
            edited();
            rebuild();
        });
        column->addWidget(add, 0, Qt::AlignLeft);
    } else {
        column->addWidget(new QLabel(QStringLiteral("Only a workspace administrator can change these.")));
    }
    column->addStretch();
    return form;
}

// Opens the template editor over this dialog and waits until it has closed, then loads again to
// pick up changed template names. load(true) is used because the user may have typed here before
// opening the editor.
QCoro::Task<> LogSheetSettingsDialog::editTemplates()
{
    QPointer<LogSheetSettingsDialog> self(this);
    auto editing = showLogTemplateEditor(this, services_);
    co_await std::move(editing);
    if (self) {
        auto loading = load(true);
        co_await std::move(loading);
    }
}

// Sends the whole form, then syncs, then closes. Nothing checks dirty_, so an unchanged form is
// sent too.
QCoro::Task<> LogSheetSettingsDialog::save()
{
    QPointer<LogSheetSettingsDialog> self(this);
    // The engine outlives the dialog, which may close while the server answers.
    kit::SyncEngine& sync = services_.sync;
    saving_ = true;
    errorText_.clear();
    refreshActions();
    try {
        // The body is built from form_ before the first suspension, so the request does not depend
        // on the dialog staying open.
        auto sending = services_.api.request(QStringLiteral("/log-sheet-settings"), kit::jsonRequest("PUT", form_.body()));
        co_await std::move(sending);
        // Uses the local reference, since services_ is a member and may be gone by now. The sync
        // runs even if the dialog has closed.
        auto syncing = sync.sync();
        co_await std::move(syncing);
        // saving_ stays true after a success, so both buttons stay off until the dialog has gone.
        if (self)
            dialog_.dismiss();
    } catch (const kit::ApiException& failure) {
        if (!self)
            co_return;
        // Must be reset before refreshActions, or both buttons would stay disabled. The dialog
        // stays open with the entered values, and Save can be pressed again.
        saving_ = false;
        errorText_ = settingsFailure(failure, settingsOfflineText);
        refreshActions();
    }
}

QCoro::Task<> showLogSheetSettingsDialog(QWidget* context, SettingsServices services)
{
    // services is captured by value, so the function that makes the dialog does not depend on the
    // caller's copy. The task completes when showOfficeDialogAny does.
    auto shown = kit::showOfficeDialogAny(context, [services](kit::OfficeDialog& dialog) {
        return new LogSheetSettingsDialog(dialog, services);
    });
    co_await std::move(shown);
}

} // namespace drelk
