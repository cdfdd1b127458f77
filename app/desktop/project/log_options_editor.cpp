/*
 * Edits how a project's SPTs are reported and what its log sheet shows, and writes the changes to
 * the project. Each control passes the user's choice to model_ and calls refresh(), which enables
 * saving when the model differs from project_. The sheet's choice boxes are built from the
 * reference data and the project's alignments, and are built again when the alignments' names
 * change. They take their selection from model_, so it outlives the boxes. save() works on a copy
 * of the model, as the editor may change or vanish during the write.
 */
#include "app/desktop/project/log_options_editor.h"

#include "app/data/repository.h"
#include "app/desktop/grid/elided_label.h"
#include "app/desktop/preview/choice_box.h"
#include "app/desktop/project/panel_parts.h"
#include "app/desktop/wrap_layout.h"
#include "app/log/log_options.h"
#include "app/log/reference_store.h"
#include "core/src/json_values.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace drelk {

using kit::Json;

namespace {

// The widths of the wrapping rows' items: in a panel 760 wide, the refusal style and the
// three numbers go in one row, the choices three to a row.
constexpr int numberWidth = 172;
// With gaps of 12, the style and three numbers need 4 × 172 + 3 × 12 = 724, and three choices need
// 3 × 244 + 2 × 12 = 756; both fit into 760.
constexpr int choiceWidth = 244;

QLabel* fieldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("officeRole", "fieldLabel");
    return label;
}

// A labelled control of a width with an optional hint under it.
QWidget* labelled(const QString& label, QWidget* control, QLabel* hint, int width)
{
    auto* box = new QWidget;
    box->setFixedWidth(width);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(fieldLabel(label));
    column->addWidget(control);
    if (hint)
        column->addWidget(hint);
    // The stretch takes up spare height, so a control without a hint stays at the top beside
    // taller neighbours.
    column->addStretch();
    return box;
}

// A one-line input with its unit shown at its end.
QLineEdit* withUnit(const QString& text, const QString& unit)
{
    auto* line = new QLineEdit(text);
    // The unit is a child label laid out inside the input, not part of its text, so text() gives
    // just what was typed. The text margin set below reserves room for it at the right.
    auto* suffix = new QLabel(unit, line);
    suffix->setProperty("officeRole", "helper");
    auto* inside = new QHBoxLayout(line);
    inside->setContentsMargins(0, 0, 10, 0);
    inside->addStretch();
    inside->addWidget(suffix);
    line->setTextMargins(0, 0, suffix->sizeHint().width() + 6, 0);
    return line;
}

} // namespace

LogOptionsEditor::LogOptionsEditor(ProjectServices services, const ProjectOnDevice& project, QWidget* parent)
    : kit::ThemedView(parent)
    , services_(std::move(services))
    , project_(project)
    , model_(project)
{
    setObjectName(QStringLiteral("options-") + project.uuid().value_or(QString()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(panelTitle(QStringLiteral("Log options")));
    note_ = panelNote(QStringLiteral("How SPTs are reported and corrected for every hole of the project. A hole’s own unit "
                                     "weights and water depth, in the holes table, take precedence."));
    header->addWidget(note_, 1);
    column->addLayout(header);
    column->addWidget(panelRule());

    auto* sptRow = new QWidget;
    auto* spt = new WrapLayout(sptRow, 12);
    style_ = new ChoiceBox;
    for (const auto& [value, text] : LogOptions::refusalStyles())
        style_->addItem(text, value);
    // findData() gives -1 for a style that is not in the list; the first one is then shown, while
    // the model keeps its value.
    style_->setCurrentIndex(std::max(0, style_->findData(model_.style())));
    // activated is emitted when the user picks an entry, not when setCurrentIndex() is called, so
    // setting up the box does not write to the model.
    connect(style_, &QComboBox::activated, this, [this](int index) {
        model_.setStyle(style_->itemData(index).toString());
        refresh();
    });
    spt->addWidget(labelled(QStringLiteral("SPT refusal reported as"), style_, nullptr, numberWidth));
    for (const NumberInput& input : LogOptionsModel::numberInputs()) {
        QLineEdit* line = withUnit(model_.number(input.key), input.unit);
        line->setObjectName(QString::fromLatin1(input.key));
        numbers_[input.key] = line;
        connect(line, &QLineEdit::textEdited, this, [this, key = input.key](const QString& text) {
            model_.setNumber(key, text);
            refresh();
        });
        auto* hint = new QLabel(input.hint);
        hint->setProperty("officeRole", "helper");
        hint->setWordWrap(true);
        hints_.push_back(hint);
        spt->addWidget(labelled(input.label, line, hint, numberWidth));
    }
    column->addWidget(sptRow);

    column->addWidget(panelTitle(QStringLiteral("Log sheet")));
    auto* sheetRow = new QWidget;
    sheetWrap_ = new WrapLayout(sheetRow, 12);
    column->addWidget(sheetRow);
    eoh_ = new QCheckBox(QStringLiteral("End of hole note above the depth"));
    // Set before connecting, because toggled is also emitted when the state is changed from code.
    eoh_->setChecked(model_.eohAboveDepth());
    connect(eoh_, &QCheckBox::toggled, this, [this](bool on) {
        model_.setEohAboveDepth(on);
        refresh();
    });
    eohNote_ = new QLabel(QStringLiteral("So a hole ending at a sheet’s foot needs no extra page"));
    eohNote_->setProperty("officeRole", "helper");
    // Wraps under its own width beside the tick, so a narrow page does not scroll sideways.
    eohNote_->setWordWrap(true);
    auto* tick = new QHBoxLayout;
    tick->setSpacing(10);
    tick->addWidget(eoh_);
    tick->addWidget(eohNote_, 1);
    column->addLayout(tick);

    const PanelFoot foot = panelFoot(*column, QStringLiteral("optionsMessage"), QStringLiteral("Save options"));
    message_ = foot.status;
    save_ = foot.save;
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(save(), "save log options"); });

    // Needs sheetWrap_ from above. alignments_ is still empty here; the watch below fills it and
    // builds the boxes again if there are any.
    buildSheetChoices();
    alignmentsStream_ = services_.repository.watchAlignments(project.uuid().value_or(QString()),
        [this](const std::vector<SiteAlignment>& alignments) {
            // Only uuid, name and order are compared, as one text per alignment. Rebuilding
            // deletes the boxes, perhaps one the user has open, so it is skipped when other
            // details of an alignment changed.
            auto names = [](const std::vector<SiteAlignment>& list) {
                QStringList out;
                for (const SiteAlignment& alignment : list)
                    out << alignment.uuid + QLatin1Char(' ') + alignment.name;
                return out;
            };
            if (names(alignments) == names(alignments_))
                return;
            alignments_ = alignments;
            buildSheetChoices();
        });
    refresh();
}

// Adds one box and registers it under its key. The handler keeps the bare pointer, so key must
// outlive the box.
QComboBox* LogOptionsEditor::addChoice(const char* key, const QString& label, std::vector<ChoiceEntry> entries)
{
    auto* box = new ChoiceBox;
    box->setObjectName(QString::fromLatin1(key));
    for (const ChoiceEntry& entry : entries)
        box->addItem(entry.text);
    // The office is held apart from the sheet's values in the model, so it is read and set through
    // its own methods. An office that is not set is matched as a JSON null.
    const bool office = std::string(key) == "office_uuid";
    const Json current = office ? (model_.office() ? Json(kit::toStdString(*model_.office())) : Json()) : model_.sheet(key);
    box->setCurrentIndex(int(LogOptionsModel::shown(entries, current)));
    connect(box, &QComboBox::activated, this, [this, key, office](int index) {
        // The items were added in the order of the entries, so the box's index is also the
        // entry's. The lookup goes through entries_, since the local vector is moved there below.
        const Json value = entries_.at(key).at(size_t(index)).value;
        if (office)
            model_.setOffice(value.is_null() ? std::nullopt : std::optional<QString>(kit::jsonText(value)));
        else
            model_.setSheet(key, value);
        refresh();
    });
    sheetWrap_->addWidget(labelled(label, box, nullptr, choiceWidth));
    choices_[key] = box;
    entries_[key] = std::move(entries);
    return box;
}

void LogOptionsEditor::buildSheetChoices()
{
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. It gives null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = sheetWrap_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These maps refer to the boxes just deleted and must be emptied before new ones are added.
    choices_.clear();
    entries_.clear();
    const auto reference = services_.reference.reference();
    // The chosen office is passed along with the reference data. With no entries there is no
    // office box, and choice("office_uuid") gives null.
    std::vector<ChoiceEntry> offices = LogOptionsModel::offices(*reference, model_.office());
    if (!offices.empty())
        addChoice("office_uuid", QStringLiteral("Office (its logo on the logs)"), std::move(offices));
    // The entries are moved out of a list made for this loop; nothing reads them there afterwards.
    for (SheetChoice& choice : LogOptionsModel::choices(*reference, alignments_))
        addChoice(choice.key, choice.label, std::move(choice.entries));
}

// The box is valid until the next buildSheetChoices(), so callers should not keep it.
QComboBox* LogOptionsEditor::choice(const char* key) const
{
    const auto found = choices_.find(key);
    return found == choices_.end() ? nullptr : found->second;
}

// Replaces what the model is compared with; the model and the inputs keep their values. The save
// button may change its state as a result.
void LogOptionsEditor::setProject(const ProjectOnDevice& project)
{
    project_ = project;
    refresh();
}

void LogOptionsEditor::refresh()
{
    // restyle-driven calls can come before the constructor has made the foot; save_ is the last of
    // the widgets used here to be set.
    if (!save_)
        return;
    const QColor muted = kit::themeMuted(this);
    note_->setColour(muted);
    message_->setText(messageText_.value_or(QString()));
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(this).scheme.error)));
    save_->setText(saving_ ? QStringLiteral("Saving…") : QStringLiteral("Save options"));
    save_->setEnabled(!saving_ && model_.changed(project_));
}

QCoro::Task<> LogOptionsEditor::save()
{
    if (saving_)
        co_return;
    // A failed check gives the text to show and ends the save before anything is written. A passed
    // one clears the message of an earlier attempt.
    messageText_ = model_.check();
    if (messageText_) {
        refresh();
        co_return;
    }
    QPointer<LogOptionsEditor> self(this);
    saving_ = true;
    refresh();
    // A copy of the model as it is now. The function below captures its own copy, so neither later
    // edits nor the end of the editor affect what is written.
    const LogOptionsModel written = model_;
    ProjectServices services = services_;
    std::optional<QString> failure;
    try {
        // The changes are worked out from the stored project handed to the function, not from
        // project_, which may be older.
        auto writing = services.repository.updateProjectWith(project_.uuid().value_or(QString()),
            [written](const Json& stored) { return written.changesOver(stored); });
        co_await std::move(writing);
        // Runs even if the editor has gone, which is why it uses the local copy of the services.
        // scheduleSync may be unset.
        if (services.scheduleSync)
            services.scheduleSync();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Not saved: ") + QString::fromUtf8(error.what());
    }
    // Members are used from here on, so the coroutine ends if the editor was destroyed during the
    // wait.
    if (!self)
        co_return;
    saving_ = false;
    // Without a failure this is none, so refresh() shows an empty message.
    messageText_ = failure;
    // Passes on the copy that was written rather than the current values, which may have been
    // edited during the wait. After a failure the model is left as it is.
    if (!failure)
        model_.saved(written);
    refresh();
}

} // namespace drelk
