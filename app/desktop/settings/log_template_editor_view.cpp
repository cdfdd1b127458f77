#include "app/desktop/settings/log_template_editor_view.h"

#include "app/desktop/save_bytes.h"
#include "app/desktop/settings/log_template_editor.h"
#include "app/widgets/open_file.h"
#include "app/desktop/settings/page_images.h"
#include "app/desktop/settings/settings_parts.h"
#include "app/desktop/ask_question.h"
#include "app/desktop/settings/template_layout_view.h"
#include "app/log/document/log_template_options.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/detached_task.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

QString joinedNumbers(const std::vector<double>& values)
{
    QStringList texts;
    for (double value : values)
        texts << LogTemplateEditorModel::number(value);
    return texts.join(QStringLiteral(", "));
}

QString wordingOf(const LogWording& wording, const QString& key)
{
    if (key == QStringLiteral("coring_starts"))
        return wording.coring_starts;
    if (key == QStringLiteral("continued_as_cored"))
        return wording.continued_as_cored;
    if (key == QStringLiteral("terminated"))
        return wording.terminated;
    if (key == QStringLiteral("terminated_because"))
        return wording.terminated_because;
    if (key == QStringLiteral("not_encountered"))
        return wording.not_encountered;
    return wording.continued_layer;
}

QString entry(const LogTextMap& map, const QString& key)
{
    for (const auto& [k, v] : map)
        if (k == key)
            return v;
    return {};
}

} // namespace

LogTemplateEditorView::LogTemplateEditorView(kit::OfficeDialog& dialog, SettingsServices services, kit::Clock& clock)
    : dialog_(dialog), model_(std::make_unique<LogTemplateEditorModel>(services, clock))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Sheet templates"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);

    stack_ = new QStackedWidget;
    stack_->setFixedSize(1180, 720);
    auto* spinner = new QWidget;
    auto* spinnerBox = new QVBoxLayout(spinner);
    spinnerBox->addWidget(new kit::ActivitySpinner, 0, Qt::AlignCenter);
    stack_->addWidget(spinner);

    auto* main = new QWidget;
    auto* mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    modes_ = new QButtonGroup(this);
    for (const QString& name : {QStringLiteral("Settings"), QStringLiteral("Layout")}) {
        auto* segment = settingsSegment(name, &dialog_);
        modes_->addButton(segment);
        top->addWidget(segment);
    }
    connect(modes_->buttons()[0], &QPushButton::clicked, this, [this] { model_->leaveLayout(); });
    connect(modes_->buttons()[1], &QPushButton::clicked, this, [this] { model_->enterLayout(); });
    modeNote_ = settingsNote(QString());
    modeNote_->setContentsMargins(12, 0, 0, 0);
    top->addWidget(modeNote_, 1);
    mainColumn->addLayout(top);

    modeStack_ = new QStackedWidget;
    auto* settingsPage = new QWidget;
    auto* settingsRow = new QHBoxLayout(settingsPage);
    settingsRow->setContentsMargins(0, 0, 0, 0);
    formScroll_ = new QScrollArea;
    formScroll_->setFixedWidth(470);
    formScroll_->setWidgetResizable(true);
    formScroll_->setFrameShape(QFrame::NoFrame);
    formScroll_->viewport()->setAutoFillBackground(false);
    settingsRow->addWidget(formScroll_);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    settingsRow->addWidget(divider);
    auto* preview = new QWidget;
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(8, 0, 0, 0);
    previewHoles_ = makeHolePicker();
    previewColumn->addWidget(captioned(QStringLiteral("Draw with"), previewHoles_));
    noHole_ = settingsNote(QStringLiteral("Add a borehole on this computer to see the sheet drawn."));
    previewColumn->addWidget(noHole_);
    drawing_ = new kit::ActivitySpinner;
    previewColumn->addWidget(drawing_, 0, Qt::AlignCenter);
    pages_ = new PageImages;
    pagesScroll_ = new QScrollArea;
    pagesScroll_->setWidgetResizable(true);
    pagesScroll_->setFrameShape(QFrame::NoFrame);
    pagesScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setScrolled(pagesScroll_, pages_);
    previewColumn->addWidget(pagesScroll_, 1);
    previewColumn->addWidget(settingsNote(
        QStringLiteral("The real sheet, drawn here with the hole's own records; nothing is saved to the hole.")));
    settingsRow->addWidget(preview, 1);
    modeStack_->addWidget(settingsPage);

    auto* layoutPage = new QWidget;
    auto* layoutColumn = new QVBoxLayout(layoutPage);
    layoutColumn->setContentsMargins(0, 0, 0, 0);
    auto* pickers = new QHBoxLayout;
    layoutPicker_ = makeSheetPicker();
    auto* sheetBox = captioned(QStringLiteral("Sheet"), layoutPicker_);
    sheetBox->setFixedWidth(470);
    pickers->addWidget(sheetBox);
    layoutHoles_ = makeHolePicker();
    pickers->addWidget(captioned(QStringLiteral("Draw with"), layoutHoles_), 1);
    layoutColumn->addLayout(pickers);
    layoutHost_ = new QWidget;
    auto* hostColumn = new QVBoxLayout(layoutHost_);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    layoutColumn->addWidget(layoutHost_, 1);
    modeStack_->addWidget(layoutPage);
    mainColumn->addWidget(modeStack_, 1);
    stack_->addWidget(main);
    column->addWidget(stack_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    error_ = settingsError(&dialog_);
    actions->addWidget(error_, 1);
    actions->addStretch(1);
    remove_ = new QPushButton(QStringLiteral("Remove"));
    export_ = new QPushButton(QStringLiteral("Export…"));
    import_ = new QPushButton(QStringLiteral("Import…"));
    copy_ = new QPushButton(QStringLiteral("Make a copy"));
    close_ = new QPushButton(QStringLiteral("Close"));
    for (QPushButton* b : {remove_, export_, import_, copy_, close_}) {
        b->setFlat(true);
        actions->addWidget(b);
    }
    save_ = new QPushButton;
    save_->setDefault(true);
    actions->addWidget(save_);
    column->addLayout(actions);
    connect(remove_, &QPushButton::clicked, this, [this] { kit::runDetached(removeChosen(), "sheet template"); });
    connect(export_, &QPushButton::clicked, this, [this] { kit::runDetached(exportShown(), "sheet template"); });
    connect(import_, &QPushButton::clicked, this, [this] { kit::runDetached(importChosenFile(), "sheet template"); });
    connect(copy_, &QPushButton::clicked, this, [this] { kit::runDetached(model_->copy(), "sheet template"); });
    connect(close_, &QPushButton::clicked, this, [this] { kit::runDetached(close(), "sheet templates"); });
    // Escape and a click beside the editor ask about unsaved edits as Close does.
    dialog_.setDismissRequest([self = QPointer(this)] {
        if (self)
            kit::runDetached(self->close(), "sheet templates");
    });
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(model_->save(), "sheet template"); });

    connect(model_.get(), &LogTemplateEditorModel::changed, this, &LogTemplateEditorView::refresh);
    refresh();
    model_->start();
}

LogTemplateEditorView::~LogTemplateEditorView() = default;

QComboBox* LogTemplateEditorView::makeSheetPicker()
{
    auto* picker = new QComboBox;
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        const QString key = picker->itemData(index).toString();
        if (key != model_->chosenKey)
            kit::runDetached(chooseTemplate(key), "sheet template");
    });
    return picker;
}

QComboBox* LogTemplateEditorView::makeHolePicker()
{
    auto* picker = new QComboBox;
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(10);
    connect(picker, &QComboBox::activated, this, [this](int index) { model_->chooseHole(size_t(index)); });
    return picker;
}

QCoro::Task<bool> LogTemplateEditorView::mayDropEdits()
{
    if (!model_->dirty)
        co_return true;
    auto asking = askQuestion(this, QStringLiteral("Drop your changes?"),
                              QStringLiteral("The changes to this template are not saved yet."), QStringLiteral("Cancel"),
                              QStringLiteral("Drop changes"));
    co_return co_await std::move(asking);
}

QCoro::Task<> LogTemplateEditorView::chooseTemplate(QString key)
{
    QPointer<LogTemplateEditorView> self(this);
    auto asking = mayDropEdits();
    const bool drop = co_await std::move(asking);
    if (!self)
        co_return;
    if (drop)
        model_->choose(key);
    else
        refresh(); // the picker shows the template still chosen
}

QCoro::Task<> LogTemplateEditorView::close()
{
    QPointer<LogTemplateEditorView> self(this);
    auto asking = mayDropEdits();
    const bool drop = co_await std::move(asking);
    if (self && drop)
        dialog_.dismiss();
}

QCoro::Task<> LogTemplateEditorView::removeChosen()
{
    const auto* own = model_->current();
    if (!own)
        co_return;
    QPointer<LogTemplateEditorView> self(this);
    auto asking = askQuestion(this, QStringLiteral("Remove ") + own->name + QStringLiteral("?"),
                              QStringLiteral("Logs already issued keep the version they were issued on."),
                              QStringLiteral("Cancel"), QStringLiteral("Remove"));
    const bool remove = co_await std::move(asking);
    if (self && remove) {
        auto removing = model_->remove();
        co_await std::move(removing);
    }
}

QCoro::Task<> LogTemplateEditorView::importChosenFile()
{
    // The file dialog runs the event loop: the editor may have gone behind it.
    QPointer<LogTemplateEditorView> self(this);
    const std::optional<QString> path = chooseFileToOpen(this, QStringLiteral("Log sheet template"), {QStringLiteral("json")});
    if (!path || !self)
        co_return;
    auto importing = model_->importFile(*path);
    co_await std::move(importing);
}

QCoro::Task<> LogTemplateEditorView::exportShown()
{
    auto saving = saveBytes(this, model_->exportBytes(), QStringLiteral("json"), QStringLiteral("Log sheet template"),
                            QStringLiteral("application/json"), model_->exportName());
    co_await std::move(saving);
}

void LogTemplateEditorView::refresh()
{
    LogTemplateEditorModel& m = *model_;
    stack_->setCurrentIndex(m.loading ? 0 : 1);
    const bool layout = m.mode == QStringLiteral("layout");
    modes_->buttons()[0]->setChecked(!layout);
    modes_->buttons()[1]->setChecked(layout);
    modeNote_->setText(layout ? QStringLiteral("The page itself: columns, headings and header items. Settings made so "
                                               "far are kept in the layout.")
                              : QStringLiteral("Titles, columns shown, wording, formats and scales."));
    modeStack_->setCurrentIndex(layout ? 1 : 0);
    if (m.formEpoch != builtEpoch_ || m.chosenKey != builtKey_ || m.editable() != builtEditable_)
        rebuildForm();
    formScroll_->widget()->setEnabled(!m.saving);
    layoutPicker_->setEnabled(!m.saving);
    layoutHost_->setEnabled(!m.saving);

    for (QComboBox* picker : {formPicker_.data(), layoutPicker_}) {
        if (!picker)
            continue;
        const QSignalBlocker quiet(picker);
        picker->clear();
        for (const LogTemplatePtr& builtIn : LogTemplate::builtIn())
            picker->addItem(builtIn->name + QStringLiteral(" · built in"), builtIn->key);
        for (const auto& own : m.templates)
            picker->addItem(own.name + QStringLiteral(" · version ") + QString::number(own.version), own.uuid);
        picker->setCurrentIndex(picker->findData(m.chosenKey));
    }
    if (problem_)
        showSettingsError(problem_, m.problem.value_or(QString()));
    refreshPreview();
    if (layout)
        refreshLayout();

    const auto* own = m.current();
    showSettingsError(error_, m.errorText.value_or(QString()));
    remove_->setVisible(own && m.canEdit);
    remove_->setEnabled(!m.saving);
    export_->setEnabled(!m.saving);
    import_->setEnabled(!m.saving && m.canEdit);
    copy_->setEnabled(!m.saving && m.canEdit);
    close_->setEnabled(!m.saving);
    save_->setText(m.saving ? QStringLiteral("Saving…")
                   : !own   ? QStringLiteral("Save")
                            : QStringLiteral("Save version ") + QString::number(own->version + 1));
    save_->setEnabled(m.canSave());
}

void LogTemplateEditorView::refreshPreview()
{
    LogTemplateEditorModel& m = *model_;
    for (QComboBox* picker : {previewHoles_, layoutHoles_}) {
        const QSignalBlocker quiet(picker);
        if (picker->count() != int(m.holes.size())) {
            picker->clear();
            for (const auto& choice : m.holes)
                picker->addItem(choice.label);
        }
        picker->setCurrentIndex(m.hole ? int(*m.hole) : -1);
    }
    noHole_->setVisible(!m.hole);
    drawing_->setVisible(m.hole && !m.pages);
    pagesScroll_->setVisible(m.pages.has_value());
    if (m.pages && m.generation != drawnGeneration_) {
        drawnGeneration_ = m.generation;
        std::vector<QImage> images;
        for (const PreviewPage& page : *m.pages)
            images.push_back(page.image);
        pages_->setImages(std::move(images));
    }
}

void LogTemplateEditorView::refreshLayout()
{
    LogTemplateEditorModel& m = *model_;
    const QString key = QStringLiteral("layout-") + m.chosenKey;
    const kit::Json tmpl = m.layoutTemplate();
    if (!layout_ || key != layoutKey_) {
        if (layout_)
            layout_->deleteLater();
        layoutKey_ = key;
        QPointer<LogTemplateEditorModel> model(model_.get());
        layout_ = new TemplateLayoutView(tmpl, m.pages, m.geometries,
                                         [model](const kit::Json& document) {
                                             if (model)
                                                 model->layoutChanged(document);
                                         },
                                         !m.editable());
        layoutHost_->layout()->addWidget(layout_);
    } else if (tmpl != layout_->doc() || m.generation != layoutGeneration_) {
        layout_->setInputs(tmpl, m.pages, m.geometries);
    }
    layoutGeneration_ = m.generation;
}

void LogTemplateEditorView::rebuildForm()
{
    LogTemplateEditorModel& m = *model_;
    builtEpoch_ = m.formEpoch;
    builtKey_ = m.chosenKey;
    builtEditable_ = m.editable();
    const bool editable = m.editable();
    const auto* own = m.current();
    const LogTemplatePtr hint = m.hintTemplate();
    const LogTemplateOptions options {m.options};

    auto* form = new QWidget;
    form->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 12, 12);
    column->setSpacing(8);
    formPicker_ = makeSheetPicker();
    column->addWidget(captioned(QStringLiteral("Sheet"), formPicker_));
    QString note;
    if (!own)
        note = QStringLiteral("A built-in sheet. Make a copy to change its titles, columns, wording and scales for your "
                              "workspace.");
    else if (!m.canEdit)
        note = QStringLiteral("Only a workspace administrator can change sheet templates.");
    else {
        QString from = m.options.contains("base") && m.options["base"].is_object() ? QStringLiteral("Imported from a file")
                                                                                   : QString();
        if (from.isEmpty()) {
            QString baseName = own->baseKey;
            for (const LogTemplatePtr& builtIn : LogTemplate::builtIn())
                if (builtIn->key == own->baseKey)
                    baseName = builtIn->name;
            from = QStringLiteral("Made from ") + baseName;
        }
        note = from + QStringLiteral(". Saving makes a new version; logs already issued keep the version they were issued on.");
    }
    column->addWidget(settingsNote(note));
    problem_ = settingsError(&dialog_);
    showSettingsError(problem_, m.problem.value_or(QString()));
    column->addWidget(problem_);

    if (own) {
        const auto text = [&](const QString& label, const QString& initial, const QString& placeholder,
                              std::function<void(const QString&)> onChange) {
            auto* edit = new QLineEdit(initial);
            edit->setPlaceholderText(placeholder);
            edit->setReadOnly(!editable);
            connect(edit, &QLineEdit::textEdited, this, onChange);
            column->addWidget(captioned(label, edit));
        };
        LogTemplateEditorModel* model = model_.get();
        text(QStringLiteral("Name"), options.name().value_or(own->name), QString(),
             [model](const QString& t) { model->setName(t); });
        column->addWidget(settingsHeading(QStringLiteral("Sheet titles")));
        const LogTextMap titles = options.titles();
        for (const auto& [label, family] : std::vector<std::pair<QString, QString>> {
                 {QStringLiteral("Soil sheet"), QStringLiteral("soil")},
                 {QStringLiteral("Cored sheet"), QStringLiteral("core")},
                 {QStringLiteral("Test pit sheet"), QStringLiteral("pit")}})
            text(label, entry(titles, family), hint->family(family).title,
                 [model, family = family](const QString& t) { model->setTitle(family, t); });

        column->addWidget(settingsHeading(QStringLiteral("Formats")));
        auto* dates = new QComboBox;
        dates->addItem(hint->formats.date ? QStringLiteral("As the sheet writes them (") + *hint->formats.date
                                                + QStringLiteral(")")
                                          : QStringLiteral("As the region writes them"),
                       QString());
        for (const auto& [format, example] : std::vector<std::pair<QString, QString>> {
                 {QStringLiteral("dd/mm/yyyy"), QStringLiteral("13/03/2025")},
                 {QStringLiteral("d/m/yy"), QStringLiteral("13/3/25")},
                 {QStringLiteral("yyyy-mm-dd"), QStringLiteral("2025-03-13")},
                 {QStringLiteral("mm/dd/yyyy"), QStringLiteral("03/13/2025")}})
            dates->addItem(format + QStringLiteral(" (") + example + QStringLiteral(")"), format);
        dates->setCurrentIndex(std::max(0, dates->findData(options.date().value_or(QString()))));
        dates->setEnabled(editable);
        connect(dates, &QComboBox::activated, this, [model, dates](int index) {
            const QString value = dates->itemData(index).toString();
            model->setFormat("date", value.isEmpty() ? std::nullopt : std::optional(value));
        });
        column->addWidget(captioned(QStringLiteral("Dates"), dates));
        auto* labels = new QComboBox;
        labels->addItem(QStringLiteral("As the sheet prints them"), QString());
        labels->addItem(QStringLiteral("With the depth: 2.78: JT, 70°, CN"), QStringLiteral("depth"));
        labels->addItem(QStringLiteral("Codes only, a leader to each: JT 70° CN"), QStringLiteral("codes"));
        labels->setCurrentIndex(std::max(0, labels->findData(kit::textOr(m.options, "defect_labels"))));
        labels->setEnabled(editable);
        connect(labels, &QComboBox::activated, this, [model, labels](int index) {
            const QString value = labels->itemData(index).toString();
            model->setFormat("defect_labels", value.isEmpty() ? std::nullopt : std::optional(value));
        });
        column->addWidget(captioned(QStringLiteral("Defect labels"), labels));
        const auto edges = [&](const char* key) {
            const auto set = options.edges(key);
            return set ? joinedNumbers(*set) : QString();
        };
        text(QStringLiteral("Strength scale edges, Is(50) MPa"), edges("strength_edges"),
             joinedNumbers(hint->scales.strength_edges), [model](const QString& t) { model->setEdges("strength_edges", t); });
        text(QStringLiteral("Spacing scale edges, mm"), edges("spacing_edges"), joinedNumbers(hint->scales.spacing_edges),
             [model](const QString& t) { model->setEdges("spacing_edges", t); });

        column->addWidget(settingsHeading(QStringLiteral("Wording")));
        const LogTextMap wording = options.wording();
        for (const auto& [label, key] : std::vector<std::pair<QString, QString>> {
                 {QStringLiteral("Where coring starts"), QStringLiteral("coring_starts")},
                 {QStringLiteral("End of the soil sheet"), QStringLiteral("continued_as_cored")},
                 {QStringLiteral("End of hole"), QStringLiteral("terminated")},
                 {QStringLiteral("End of hole, with a reason"), QStringLiteral("terminated_because")},
                 {QStringLiteral("Groundwater not met"), QStringLiteral("not_encountered")},
                 {QStringLiteral("A layer carried over"), QStringLiteral("continued_layer")}})
            text(label, entry(wording, key), wordingOf(hint->wording, key),
                 [model, key = key](const QString& t) { model->setWording(key, t); });
        column->addWidget(settingsNote(QStringLiteral(
            "Blanks: {kind}, {hole}, {depth}, {reason}, {reason|stop}. Left blank, a field keeps the sheet's own.")));

        for (const auto& [title, family] : std::vector<std::pair<QString, QString>> {
                 {QStringLiteral("Soil sheet columns"), QStringLiteral("soil")},
                 {QStringLiteral("Cored sheet columns"), QStringLiteral("core")}}) {
            column->addWidget(settingsHeading(title));
            const QStringList hidden = options.hidden(family);
            const LogTextMap headings = options.headings(family);
            for (const LogColumn& c : hint->family(family).columns) {
                if (c.heading.style == QStringLiteral("none"))
                    continue;
                auto* row = new QHBoxLayout;
                auto* box = new QCheckBox;
                box->setChecked(!hidden.contains(c.key));
                box->setEnabled(editable && c.key != QStringLiteral("depth") && c.key != QStringLiteral("description"));
                box->setAccessibleName(c.key);
                connect(box, &QCheckBox::toggled, this,
                        [model, family = family, key = c.key](bool on) { model->setColumnShown(family, key, on); });
                auto* edit = new QLineEdit(QString(entry(headings, c.key)).replace(QLatin1Char('\n'), QStringLiteral(" / ")));
                edit->setPlaceholderText(c.heading.lines.join(QStringLiteral(" / ")));
                edit->setReadOnly(!editable);
                connect(edit, &QLineEdit::textEdited, this,
                        [model, family = family, key = c.key](const QString& t) { model->setHeading(family, key, t); });
                row->addWidget(box, 0, Qt::AlignBottom);
                row->addWidget(captioned(c.key, edit), 1);
                column->addLayout(row);
            }
            column->addWidget(settingsNote(QStringLiteral(
                "Untick to leave a column out: its width goes to the description. Headings: lines split with /.")));
        }
    }
    column->addStretch();
    if (QWidget* old = formScroll_->takeWidget())
        old->deleteLater();
    setScrolled(formScroll_, form);
}

QCoro::Task<> showLogTemplateEditor(QWidget* context, SettingsServices services)
{
    auto shown = kit::showOfficeDialogAny(context, [services](kit::OfficeDialog& dialog) {
        return new LogTemplateEditorView(dialog, services, kit::Clock::system());
    });
    co_await std::move(shown);
}

} // namespace drelk
