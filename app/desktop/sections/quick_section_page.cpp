/*
 * Shows a quick section as a sheet preview beside a settings panel and exports it as a PDF. The
 * section document in the page's editor is the source for both: sheet() builds a painter from it
 * for the preview, the layout checks and the export alike. Input goes into the document through
 * patch(), settings() or page_.change(), and refresh() copies the document back into the widgets,
 * with filling_ set so that this does not count as input. The logo loads separately and calls
 * refresh() when it arrives. The PDF is made on another thread from copies, and the page may be
 * gone when it is done.
 */
#include "app/desktop/sections/quick_section_page.h"

#include "app/desktop/export/log_file_name.h"
#include "app/desktop/preview/choice_box.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/save_bytes.h"
#include "app/desktop/sections/section_page.h"
#include "app/desktop/sections/section_side_panel.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "app/log/sections/quick/quick_section_export.h"
#include "app/log/sections/quick/quick_section_label.h"
#include "app/log/sections/quick/quick_section_layout.h"
#include "app/log/sections/quick/quick_section_painter.h"
#include "app/sections/quick_section_logo.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrentRun>
#include <QCoroFuture>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace drelk {

using kit::Json;

namespace {

constexpr int panelWidth = 270;
constexpr int notesLimit = 220;

// The sheet at the paper's aspect on a light grey ground, zoomed 1× to 5× and panned.
class SheetPreview : public QWidget {
public:
    // Takes a function rather than a sheet: each paint asks for the current one, so a change to
    // the document needs no more than update().
    SheetPreview(std::function<QuickSectionPainter()> sheet, QWidget* parent)
        : QWidget(parent), sheet_(std::move(sheet))
    {
        setMinimumSize(300, 200);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xE6, 0xE7, 0xEA));
        const QuickSectionPainter sheet = sheet_();
        const QSizeF paper = sheet.sheet().settings.page();
        // Leaves 12 pixels on each side and takes the tighter direction. A page of 420 by 297 in a
        // widget of 624 by 444 gives 600 / 420 = 1.43 and 420 / 297 = 1.41, so the height decides.
        const double fit = std::min((width() - 24) / paper.width(), (height() - 24) / paper.height());
        const QSizeF shown = paper * fit * zoom_;
        // Centres the sheet and then shifts it by the pan, which is kept in widget pixels and does
        // not scale with the zoom.
        const QPointF corner(width() / 2.0 - shown.width() / 2 + offset_.x(), height() / 2.0 - shown.height() / 2 + offset_.y());
        painter.translate(corner);
        painter.fillRect(QRectF(QPointF(), shown), Qt::white);
        sheet.paint(painter, shown);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // Exponential, so that equal turns scale by equal factors: a delta of 120 multiplies by
        // exp(0.1), about 1.105, and a delta of -120 undoes it, unless a limit was reached between
        // them.
        zoom_ = std::clamp(zoom_ * std::exp(event->angleDelta().y() / 1200.0), 1.0, 5.0);
        // The clamp returns exactly 1.0 at the lower limit, so the comparison holds. The whole
        // sheet fits there, and dropping the pan centres it again.
        if (zoom_ == 1.0)
            offset_ = {};
        update();
    }
    void mousePressEvent(QMouseEvent* event) override { last_ = event->position(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // At zoom 1 the sheet stays centred, so dragging does nothing.
        if (!(event->buttons() & Qt::LeftButton) || zoom_ == 1.0)
            return;
        offset_ += event->position() - last_;
        // Each move adds just the step since the last event; without this the whole distance from
        // the press would be added every time.
        last_ = event->position();
        update();
    }

private:
    std::function<QuickSectionPainter()> sheet_;
    double zoom_ = 1;
    QPointF offset_;
    QPointF last_;
};

} // namespace

// --- the number field ---

QuickNumberField::QuickNumberField(QString label, bool scale, std::optional<QString> hint,
                                   std::function<void(std::optional<double>)> onValue, QWidget* parent)
    : QWidget(parent), scale_(scale), onValue_(std::move(onValue))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = new QLabel(label, this);
    title->setFont(kit::themeFont(this, 11, 600));
    column->addWidget(title);
    field_ = new QLineEdit(this);
    field_->setAccessibleName(label);
    if (hint)
        field_->setPlaceholderText(*hint);
    column->addWidget(field_);
    error_ = new QLabel(this);
    error_->setFont(kit::themeFont(this, 10.5));
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(this).scheme.error)));
    error_->hide();
    column->addWidget(error_);
    field_->installEventFilter(this);
    // textEdited reports typing but not setText(), so values filled in by setValue() do not mark
    // the field as edited.
    connect(field_, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    // Return saves at once. save() clears edited_ on success, so the later loss of focus does not
    // write the same value again.
    connect(field_, &QLineEdit::returnPressed, this, [this] { save(); });
}

void QuickNumberField::setValue(std::optional<double> value)
{
    // value_ distinguishes "never set" from "set to no value", so the first call fills the field
    // even with none. An unchanged value returns early, which keeps a refresh of the page from
    // wiping text the user is still typing.
    if (value_ && *value_ == value)
        return;
    value_ = value;
    field_->setText(value ? quickSectionLabel(*value) : QString());
    error_->hide();
    edited_ = false;
}

bool QuickNumberField::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the field saves it as Return does. The event is passed on afterwards, so the line
    // edit still handles its own loss of focus.
    if (watched == field_ && event->type() == QEvent::FocusOut)
        save();
    return QWidget::eventFilter(watched, event);
}

void QuickNumberField::save()
{
    // A field that was not typed in writes nothing: the fitted scales it shows, and the
    // digits its format drops, stay as they are.
    if (!edited_)
        return;
    const QString text = field_->text().trimmed();
    // Blank text and text that does not parse both give none here; the next line tells them apart
    // by looking at the text again.
    const std::optional<double> number = text.isEmpty() ? std::nullopt : kit::parseDecimal(text);
    // Blank is allowed except for a scale, where it would leave nothing to draw with; elsewhere it
    // passes none to the callback. A scale of 1 or 1,000,000 is accepted, 0.5 is refused.
    const bool valid = (text.isEmpty() && !scale_) || (number && (!scale_ || (*number >= 1 && *number <= 1000000)));
    if (!valid) {
        error_->setText(QStringLiteral("Enter ") +
                        (scale_ ? QStringLiteral("a scale from 1 to 1,000,000") : QStringLiteral("a finite number")) +
                        QStringLiteral("."));
        // edited_ stays set, so the text is checked again at the next Return or loss of focus and
        // nothing is written until it is valid.
        error_->show();
        return;
    }
    error_->hide();
    // Cleared before the callback, which changes the document and may lead back into this field.
    edited_ = false;
    onValue_(number);
}

// --- the page ---

QuickSectionPage::QuickSectionPage(SectionPage& page, QWidget* parent)
    : QWidget(parent), page_(page)
{
    setObjectName(QStringLiteral("quickSectionPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 6, 12, 6);
    title_ = new QLabel(bar);
    title_->setFont(kit::themeFont(this, 14, 600));
    barRow->addWidget(title_, 1);
    fit_ = new QPushButton(QStringLiteral("Fit scales to sheet"), bar);
    export_ = new QPushButton(QStringLiteral("Export PDF"), bar);
    barRow->addWidget(fit_);
    barRow->addWidget(export_);
    column->addWidget(bar);
    // Takes the settings and sticks now shown, fits them and stores the result, which replaces
    // scales the user typed.
    connect(fit_, &QPushButton::clicked, this, [this] {
        const QuickSectionPainter shown = sheet();
        settings(QuickSectionLayout(shown.sheet().settings, shown.sheet().sticks,
                                    static_cast<int>(page_.editor().surfaceLines().size()))
                     .fitted());
    });
    connect(export_, &QPushButton::clicked, this, [this] { kit::runDetached(exportPdf(), "Exporting a quick section"); });

    warning_ = new QLabel(this);
    warning_->setObjectName(QStringLiteral("quickWarning"));
    warning_->setWordWrap(true);
    warning_->setContentsMargins(12, 2, 12, 6);
    warning_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAccent(this))));
    column->addWidget(warning_);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    preview_ = new SheetPreview([this] { return sheet(); }, this);
    body->addWidget(preview_, 1);
    auto* scroll = new QScrollArea(this);
    scroll->setFixedWidth(panelWidth);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new QWidget;
    auto* list = new QVBoxLayout(panel);
    list->setContentsMargins(12, 10, 10, 12);
    list->setSpacing(6);
    list->addWidget(sectionHeading(QStringLiteral("SHEET SETTINGS"), panel));

    list->addWidget(new QLabel(QStringLiteral("Name"), panel));
    name_ = new QLineEdit(page_.editor().document() ? page_.editor().document()->name() : QString(), panel);
    name_->setObjectName(QStringLiteral("quickName"));
    name_->installEventFilter(this);
    list->addWidget(name_);
    connect(name_, &QLineEdit::returnPressed, this, [this] { saveName(); });
    // Return emits this signal as well as returnPressed. The repeated call does no harm, since
    // saveName() ignores a name equal to the document's.
    connect(name_, &QLineEdit::editingFinished, this, [this] { saveName(); });

    list->addWidget(new QLabel(QStringLiteral("Paper"), panel));
    paper_ = new ChoiceBox(panel);
    paper_->addItem(QStringLiteral("A3 landscape"), QStringLiteral("A3"));
    paper_->addItem(QStringLiteral("A4 landscape"), QStringLiteral("A4"));
    list->addWidget(paper_);
    // activated reports a choice by the user but not setCurrentIndex(), so refresh() can set the
    // box without writing to the document.
    connect(paper_, &QComboBox::activated, this,
            [this](int index) { patch("paper", kit::toStdString(paper_->itemData(index).toString())); });

    // No value becomes a JSON null.
    const auto number = [](std::optional<double> v) { return v ? Json(*v) : Json(); };
    horizontal_ = new QuickNumberField(QStringLiteral("Horizontal scale 1:"), true, std::nullopt,
                                       [this, number](auto v) { patch("horizontal_scale", number(v)); }, panel);
    vertical_ = new QuickNumberField(QStringLiteral("Vertical scale 1:"), true, std::nullopt,
                                     [this, number](auto v) { patch("vertical_scale", number(v)); }, panel);
    start_ = new QuickNumberField(QStringLiteral("Start chainage (m)"), false, QStringLiteral("Automatic"),
                                  [this, number](auto v) { patch("start", number(v)); }, panel);
    top_ = new QuickNumberField(QStringLiteral("Top elevation / RL (m)"), false, QStringLiteral("Automatic"),
                                [this, number](auto v) { patch("top", number(v)); }, panel);
    for (QWidget* field : {static_cast<QWidget*>(horizontal_), static_cast<QWidget*>(vertical_),
                           static_cast<QWidget*>(start_), static_cast<QWidget*>(top_)})
        list->addWidget(field);

    list->addWidget(new QLabel(QStringLiteral("Notes"), panel));
    notes_ = new QPlainTextEdit(panel);
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 14);
    list->addWidget(notes_);
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires when refresh() sets the text, so that case is filtered out here.
        if (filling_)
            return;
        QString text = notes_->toPlainText();
        if (text.size() > notesLimit) {
            text.truncate(notesLimit);
            // Setting the shortened text runs this handler again, and that second run writes it.
            // Of 225 characters typed or pasted, 220 reach the document, in one write.
            notes_->setPlainText(text);
            return;
        }
        patch("notes", kit::toStdString(text));
    });
    grid_ = new QCheckBox(QStringLiteral("Grid"), panel);
    water_ = new QCheckBox(QStringLiteral("Groundwater"), panel);
    list->addWidget(grid_);
    list->addWidget(water_);
    // clicked, unlike toggled, is not emitted by setChecked(), so refresh() does not write back
    // what it shows.
    connect(grid_, &QCheckBox::clicked, this, [this](bool on) { patch("grid", on); });
    connect(water_, &QCheckBox::clicked, this, [this](bool on) { patch("water", on); });

    auto* rule = new QFrame(panel);
    rule->setFrameShape(QFrame::HLine);
    list->addWidget(rule);
    holesHeading_ = sectionHeading(QString(), panel);
    list->addWidget(holesHeading_);
    // The corridor belongs to the section document itself and not to the quick section settings,
    // so it does not go through patch(). A blank or negative entry changes nothing.
    corridor_ = new QuickNumberField(QStringLiteral("Corridor (m)"), false, std::nullopt, [this](auto v) {
        if (v && *v >= 0)
            page_.change([v](SectionDocument& document) { document.setCorridor(*v); });
    }, panel);
    list->addWidget(corridor_);
    // Left empty here; refresh() fills it with a row for each hole.
    holeList_ = new QVBoxLayout;
    holeList_->setSpacing(0);
    list->addLayout(holeList_);
    auto* remark = new QLabel(
        QStringLiteral("Settings save with the section. Print the PDF at actual size (100%) to preserve scales."), panel);
    remark->setWordWrap(true);
    remark->setFont(kit::themeFont(this, 11));
    remark->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this))));
    list->addWidget(remark);
    list->addStretch();
    scroll->setWidget(panel);
    body->addWidget(scroll);
    column->addLayout(body, 1);
}

QuickSectionPage::~QuickSectionPage() = default;

// The stored settings, completed by fitted scales when either one is missing or null. patch()
// starts from this map, so changing another setting also stores the scales the sheet was showing,
// and they no longer shift when holes come or go. The editor must hold a document.
kit::Json QuickSectionPage::displayed() const
{
    const SectionDocument& document = *page_.editor().document();
    Json map = document.data.value("quick_section", Json::object());
    const auto missing = [&](const char* key) { return !map.contains(key) || map[key].is_null(); };
    if (missing("horizontal_scale") || missing("vertical_scale")) {
        const QuickSectionPainter shown = sheet();
        map = QuickSectionLayout(QuickSectionSettings(map), shown.sheet().sticks,
                                 static_cast<int>(page_.editor().surfaceLines().size()))
                  .fitted();
    }
    return map;
}

// Builds a complete sheet from the document and the editor without changing either. It needs a
// document in the editor, and the painter it returns borrows the page's logo, so it must not
// outlive the page or a change of logo.
QuickSectionPainter QuickSectionPage::sheet() const
{
    SectionEditor& editor = page_.editor();
    const SectionDocument& document = *editor.document();
    Json map = document.data.value("quick_section", Json::object());
    QuickSectionSheet sheet;
    // Read before any fitting: whether only selected holes count decides which sticks are plotted,
    // and the fit depends on those.
    const QuickSectionSettings stored(map);
    const QStringList included = document.included();
    std::vector<SectionStick> plotted;
    QStringList omitted;
    for (const SectionStick& stick : editor.sticks()) {
        if (stored.selectedOnly() && !included.contains(stick.uuid))
            continue;
        // A stick without a ground level has no height to be drawn at. It is named in the sheet's
        // notes instead, for example "No RL; omitted: BH2, BH5."
        if (stick.hasGroundLevel)
            plotted.push_back(stick);
        else
            omitted << stick.identifier;
    }
    const auto missing = [&](const char* key) { return !map.contains(key) || map[key].is_null(); };
    // The fit replaces both scales together even if just one is missing, and its result stays in
    // this painter; the document keeps its gap.
    if (missing("horizontal_scale") || missing("vertical_scale"))
        map = QuickSectionLayout(stored, plotted, static_cast<int>(editor.surfaceLines().size())).fitted();
    sheet.settings = QuickSectionSettings(map);
    sheet.sticks = plotted;
    sheet.title = document.name();
    if (const auto& project = editor.project()) {
        sheet.projectName = project->name();
        sheet.projectNumber = project->number();
        sheet.client = project->clientName();
        sheet.location = project->address();
    }
    if (!omitted.isEmpty())
        sheet.extraNotes << QStringLiteral("No RL; omitted: ") + omitted.join(QStringLiteral(", ")) + QStringLiteral(".");
    // A pointer into logo_, not a copy. Null until a logo has been loaded.
    sheet.logo = logo_ ? &*logo_ : nullptr;
    sheet.surfaceLines = editor.surfaceLines();
    return QuickSectionPainter(page_.reference(), std::move(sheet));
}

// Replaces the whole quick section entry, so callers pass a complete map and not just the changed
// key.
void QuickSectionPage::settings(const kit::Json& map)
{
    page_.change([map](SectionDocument& document) { document.data["quick_section"] = map; });
}

void QuickSectionPage::patch(const char* key, const kit::Json& value)
{
    if (filling_)
        return;
    // The rest of the map comes from what is displayed, so the other settings survive the change.
    Json map = displayed();
    map[key] = value;
    settings(map);
}

void QuickSectionPage::saveName()
{
    const QString name = name_->text().trimmed();
    const auto& document = page_.editor().document();
    // An emptied field is not saved and the document keeps its name. An unchanged name is skipped
    // to avoid a needless change.
    if (name.isEmpty() || !document || name == document->name())
        return;
    page_.change([name](SectionDocument& document) { document.setName(name); });
}

// Starts loading the configured logo when the address differs from the last one asked for.
// refresh() calls this and is itself called when an image arrives, so the comparison is also what
// keeps the two from running in a circle.
void QuickSectionPage::refreshLogo()
{
    const std::shared_ptr<const Reference> reference = page_.services().reference().reference();
    std::optional<QString> configured;
    try {
        configured = reference ? reference->logoFor(std::nullopt) : std::nullopt;
    } catch (const std::exception&) {
        configured.reset(); // branding that does not read shows the built-in logo
    }
    // logoUrl_ is empty until the first request. "Nothing requested yet" therefore differs from
    // "no address configured", and the first call loads in both cases.
    if (logoUrl_ && *logoUrl_ == configured)
        return;
    logoUrl_ = configured;
    // Numbers the requests. If a second starts while the first is loading, the first resumes with
    // 1 against a requests_ of 2 and its image is dropped.
    const int request = ++requests_;
    QPointer<QuickSectionPage> self(this);
    // The values are passed as parameters and not captured. The coroutine keeps its parameters,
    // while captures live in the lambda object, which is a temporary and gone before the loading
    // ends.
    kit::runDetached(
        [](QPointer<QuickSectionPage> self, int request, std::optional<QString> address) -> QCoro::Task<> {
            auto loading = loadQuickSectionLogo(address);
            QImage image = co_await std::move(loading);
            // An answer to an older request, or for a page that went, is dropped.
            if (!self || request != self->requests_)
                co_return;
            self->logo_ = std::move(image);
            // Export waits for this flag, so a PDF is not made before the first logo is there. It
            // is not reset when a later logo is loading; the previous one is used until then.
            self->logoLoaded_ = true;
            self->refresh();
        }(self, request, configured),
        "The quick section logo");
}

// Null when the hole has no row. refresh() may replace the rows, so the pointer should not be kept
// across calls.
QCheckBox* QuickSectionPage::holeTick(const QString& uuid) const
{
    for (const HoleRow& row : holes_)
        if (row.uuid == uuid)
            return row.tick;
    return nullptr;
}

QLabel* QuickSectionPage::holeNote(const QString& uuid) const
{
    for (const HoleRow& row : holes_)
        if (row.uuid == uuid)
            return row.note;
    return nullptr;
}

// Brings title, buttons, warnings, settings and hole list in line with the document, then repaints
// the preview. Without a document it leaves everything as it is.
void QuickSectionPage::refresh()
{
    SectionEditor& editor = page_.editor();
    if (!editor.document())
        return;
    refreshLogo();
    const SectionDocument& document = *editor.document();
    const QuickSectionPainter shown = sheet();
    // A reference into `shown`, which therefore has to stay alive to the end of this method.
    const QuickSectionSettings& settings = shown.sheet().settings;
    const QuickSectionLayout layout(settings, shown.sheet().sticks, static_cast<int>(editor.surfaceLines().size()));
    const bool clips = layout.clips();
    const size_t plottable = shown.sheet().sticks.size();

    title_->setText(QStringLiteral("Quick section \u00b7 ") + document.name());
    fit_->setEnabled(plottable >= 2);
    export_->setText(exporting_ ? QStringLiteral("Preparing PDF\u2026") : QStringLiteral("Export PDF"));
    // At least two plottable holes are needed, nothing may be clipped, the first logo must have
    // arrived and no other export may be running.
    export_->setEnabled(plottable >= 2 && !clips && !exporting_ && logoLoaded_);
    QStringList warnings;
    if (clips)
        warnings << clipsWarning;
    if (plottable == 0)
        warnings << nonePlottable;
    warnings << shown.sheet().extraNotes;
    warning_->setText(warnings.join(QLatin1Char(' ')));
    warning_->setVisible(!warnings.isEmpty());

    // Keeps the widgets' own signals from reaching patch() while they are filled; the notes field
    // in particular reports text set by code.
    filling_ = true;
    // The indexes match the order in which the constructor adds the papers: A3 is 0 and A4 is 1.
    paper_->setCurrentIndex(settings.paper() == QLatin1String("A4") ? 1 : 0);
    horizontal_->setValue(settings.horizontal());
    vertical_->setValue(settings.vertical());
    start_->setValue(settings.start());
    top_->setValue(settings.top());
    // Setting the text again would move the cursor to the start and clear the undo history, so
    // text that already matches is left alone while the user types.
    if (notes_->toPlainText() != settings.notes())
        notes_->setPlainText(settings.notes());
    grid_->setChecked(settings.grid());
    water_->setChecked(settings.water());
    // With only selected holes shown, the corridor has no say in which holes appear.
    corridor_->setVisible(!settings.selectedOnly());
    corridor_->setValue(document.corridor());
    filling_ = false;

    QSet<QString> on;
    const QStringList included = document.included();
    for (const SectionStick& stick : editor.sticks())
        if (!settings.selectedOnly() || included.contains(stick.uuid))
            on.insert(stick.uuid);
    // Counts the holes that are switched on, including those that cannot be plotted for want of a
    // ground level.
    holesHeading_->setText(QStringLiteral("HOLES \u00b7 %1").arg(on.size()));
    QString key;
    // Puts all that the rows display into one text: uuid u1, identifier BH1, chainage 12.5, a
    // ground level and a tick give "u1BH112.5g+". The rows are rebuilt only when it changes, so
    // other edits leave them in place.
    for (const SectionStick& stick : editor.allSticks())
        key += stick.uuid + stick.identifier + QString::number(stick.chainage) + (stick.hasGroundLevel ? "g" : "n") +
               (on.contains(stick.uuid) ? QLatin1Char('+') : QLatin1Char('-'));
    if (key != holesKey_) {
        holesKey_ = key;
        for (const HoleRow& row : holes_) {
            // This can run inside the click of one of these very rows, so they are not deleted on
            // the spot. Hiding them keeps old and new rows from showing together until the event
            // loop removes them.
            row.row->hide();
            row.row->deleteLater();
        }
        holes_.clear();
        for (const SectionStick& stick : editor.allSticks()) {
            auto* row = new QWidget;
            auto* line = new QVBoxLayout(row);
            line->setContentsMargins(0, 2, 0, 2);
            line->setSpacing(0);
            auto* tick = new QCheckBox(stick.identifier, row);
            tick->setChecked(on.contains(stick.uuid));
            auto* note = new QLabel(stick.hasGroundLevel ? QStringLiteral("Ch %1 m").arg(stick.chainage, 0, 'f', 1)
                                                         : QStringLiteral("Missing RL"),
                                    row);
            note->setFont(kit::themeFont(this, 10.5));
            note->setStyleSheet(QStringLiteral("color: %1; margin-left: 24px;").arg(kit::cssColour(kit::themeMuted(this))));
            line->addWidget(tick);
            line->addWidget(note);
            connect(tick, &QCheckBox::clicked, this, [this, uuid = stick.uuid](bool ticked) {
                // The tick is stored as an explicit choice for this hole.
                page_.change([&](SectionDocument& document) { document.setHole(uuid, ticked); });
            });
            holeList_->addWidget(row);
            holes_.push_back({stick.uuid, row, tick, note});
        }
    }
    preview_->update();
}

QString QuickSectionPage::fileName() const
{
    const QString name = page_.editor().document() ? page_.editor().document()->name() : QString();
    // The name goes through safeFileName() before the extension is added; without a document just
    // the fixed prefix is left.
    return safeFileName(QStringLiteral("Quick section ") + name) + QStringLiteral(".pdf");
}

QCoro::Task<> QuickSectionPage::exportPdf()
{
    if (exporting_)
        co_return;
    QPointer<QuickSectionPage> self(this);
    // Set before refresh(), which turns the button off and shows that the PDF is being prepared.
    // Cleared again at the end on success and failure alike.
    exporting_ = true;
    refresh();
    const std::shared_ptr<const Reference> reference = page_.services().reference().reference();
    const QuickSectionPainter shown = sheet();
    QuickSectionSheet copy = shown.sheet();
    // The sheet points at the page's logo_, which another load may replace while the worker runs,
    // so the worker gets its own image.
    const std::optional<QImage> logo = logo_;
    const QString name = fileName();
    std::optional<QString> failure;
    try {
        // Thrown inside the try block so that it ends up in the message bar like any other
        // failure.
        if (!reference)
            throw std::runtime_error("the reference data is not loaded");
        // Kept in a local, not awaited as a temporary (see the section toolbar's export).
        QFuture<QByteArray> making = QtConcurrent::run([reference, copy, logo]() mutable {
            // Done inside the task, because only there does the captured image have its final
            // address. Capturing the shared pointer also keeps the reference data alive until the
            // PDF is finished.
            copy.logo = logo ? &*logo : nullptr;
            return quickSectionPdf(QuickSectionPainter(*reference, copy));
        });
        const QByteArray bytes = co_await std::move(making);
        // Without the page there is no widget to open the save dialog on, and the bytes are
        // dropped.
        if (self) {
            auto saving = saveBytes(self, bytes, QStringLiteral("pdf"), QStringLiteral("PDF"),
                                    QStringLiteral("application/pdf"), name);
            co_await std::move(saving);
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Checked again because the page can also go while the file is being saved; the lines below
    // use its members.
    if (!self)
        co_return;
    if (failure)
        if (MessageBarHost* host = MessageBarHost::of(self))
            host->showBar(MessageBar{.text = QStringLiteral("Could not export the section: ") + *failure});
    exporting_ = false;
    refresh();
}

} // namespace drelk
