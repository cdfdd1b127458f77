/*
 * Puts the section's tools in a wrapping row and passes clicks on to the page, its canvas or the
 * document. refresh() copies the document's and editor's state into the buttons, and fold() moves
 * actions behind "More" when the width runs short; the entries there click the hidden buttons, so
 * an action keeps a single handler. Exporting is a coroutine: DXF text is made on the spot, while
 * PNG and PDF start from a picture rendered on a worker from copies, and the toolbar's existence
 * is tested after a wait before it is used again.
 */
#include "app/desktop/sections/section_toolbar.h"

#include "app/desktop/export/log_file_name.h"
#include "app/desktop/preview/choice_box.h"
#include "app/desktop/save_bytes.h"
#include "app/desktop/sections/section_canvas.h"
#include "app/desktop/sections/section_page.h"
#include "app/desktop/wrap_layout.h"
#include "app/log/sections/section_dxf.h"
#include "app/log/sections/section_snapping.h"
#include "app/sitemap/sheet/drawing_sheet_pdf.h"
#include "app/sitemap/site_hole.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtConcurrentRun>
#include <QCoroFuture>
#include <nlohmann/json.hpp>

#include <cmath>

namespace drelk {

namespace {

// Used both by the layout and by the width sum in fold(); the two must agree, or the folding would
// come too early or too late.
constexpr int rowGap = 6;

QString exaggerationText(double value)
{
    return QStringLiteral("V:H %1:1").arg(QString::number(value, 'f', 0));
}

// "2.5", "10": no decimals when whole, else one.
QString sheetNumber(double value)
{
    return value == std::floor(value) ? QString::number(value, 'f', 0) : QString::number(value, 'f', 1);
}

} // namespace

// Makes each button once. Afterwards only texts, ticks, enabled states and visibility change, in
// refresh() and fold().
SectionToolbar::SectionToolbar(SectionPage& page, QWidget* parent)
    : QWidget(parent), page_(page)
{
    setObjectName(QStringLiteral("sectionToolbar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#sectionToolbar { border-bottom: 1px solid %1; }")
                      .arg(kit::cssColour(kit::themeLine(this))));
    auto* row = new WrapLayout(this, rowGap);
    row->setContentsMargins(10, 6, 10, 6);

    title_ = new QPushButton(this);
    title_->setFlat(true);
    title_->setFont(kit::themeFont(this, 14, 600));
    title_->setToolTip(QStringLiteral("Rename the section"));
    row->addWidget(title_);
    connect(title_, &QPushButton::clicked, this, [this] { kit::runDetached(rename(), "Renaming a section"); });

    auto* tools = new QWidget(this);
    auto* toolsRow = new QHBoxLayout(tools);
    toolsRow->setContentsMargins(0, 0, 0, 0);
    toolsRow->setSpacing(0);
    // The tools read as one group: tighter than the page's buttons.
    tools->setStyleSheet(QStringLiteral("QPushButton { padding: 0 8px; }"));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // tools_ takes the order of sectionTools(), and refresh() pairs the two by index. The tool is
    // captured by value, as info is only the loop's reference.
    for (const SectionToolInfo& info : sectionTools()) {
        auto* button = new QPushButton(info.label, tools);
        button->setCheckable(true);
        button->setToolTip(info.tooltip);
        group->addButton(button);
        toolsRow->addWidget(button);
        tools_.push_back(button);
        connect(button, &QPushButton::clicked, this, [this, tool = info.tool] { page_.setTool(tool); });
    }
    row->addWidget(tools);

    correlate_ = new QPushButton(QStringLiteral("Auto-correlate"), this);
    row->addWidget(correlate_);
    connect(correlate_, &QPushButton::clicked, this, [this] { page_.canvas()->autoCorrelate(); });

    exaggeration_ = new ChoiceBox(this);
    exaggeration_->setObjectName(QStringLiteral("sectionExaggeration"));
    for (double value : exaggerations)
        exaggeration_->addItem(exaggerationText(value), value);
    // Wide enough for the longest entry beside the arrow.
    exaggeration_->setMinimumWidth(exaggeration_->fontMetrics().horizontalAdvance(exaggerationText(20)) + 48);
    row->addWidget(exaggeration_);
    // activated fires for the user's choice only, so the index set by refresh() is not written
    // back as an edit. The number comes from the item's data, not from its text.
    connect(exaggeration_, &QComboBox::activated, this, [this](int index) {
        const double value = exaggeration_->itemData(index).toDouble();
        page_.change([value](SectionDocument& document) { document.setExaggeration(value); });
    });

    stale_ = new QPushButton(this);
    row->addWidget(stale_);
    connect(stale_, &QPushButton::clicked, this, [this] { updateStale(); });

    const QColor ink = kit::themeInk(this);
    undo_ = new QToolButton(this);
    undo_->setIcon(kit::flatIcon(kit::icons::arrowBackUp(), ink));
    undo_->setToolTip(QStringLiteral("Undo (Ctrl+Z)"));
    undo_->setAutoRaise(true);
    redo_ = new QToolButton(this);
    redo_->setIcon(kit::flatIcon(kit::icons::arrowForwardUp(), ink));
    redo_->setToolTip(QStringLiteral("Redo (Ctrl+Y)"));
    redo_->setAutoRaise(true);
    row->addWidget(undo_);
    row->addWidget(redo_);
    connect(undo_, &QToolButton::clicked, this, [this] { page_.undo(); });
    connect(redo_, &QToolButton::clicked, this, [this] { page_.redo(); });

    fit_ = new QPushButton(QStringLiteral("Fit"), this);
    fit_->setFlat(true);
    row->addWidget(fit_);
    connect(fit_, &QPushButton::clicked, this, [this] { page_.canvas()->fit(); });

    export_ = new QPushButton(QStringLiteral("Export"), this);
    export_->setToolTip(QStringLiteral("Save the section"));
    auto* menu = new QMenu(export_);
    // The second word of each pair is what exportAs() compares with, so the two places must be
    // changed together.
    for (const auto& [label, kind] : {std::pair{"Image (PNG)\u2026", "png"}, std::pair{"A3 sheet (PDF)\u2026", "pdf"},
                                      std::pair{"CAD drawing (DXF)\u2026", "dxf"}}) {
        QAction* action = menu->addAction(QString::fromUtf8(label));
        connect(action, &QAction::triggered, this,
                [this, kind = QString::fromLatin1(kind)] { kit::runDetached(exportAs(kind), "Exporting a section"); });
    }
    export_->setMenu(menu);
    row->addWidget(export_);

    more_ = new QPushButton(QStringLiteral("More"), this);
    more_->setToolTip(QStringLiteral("Auto-correlate, undo, redo, fit and export"));
    more_->setMenu(new QMenu(more_));
    // The menu is filled each time it opens, so it shows the enabled states of that moment.
    connect(more_->menu(), &QMenu::aboutToShow, this, [this] { fillMore(); });
    more_->hide();
    row->addWidget(more_);
}

void SectionToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fold();
}

// Works out which of three levels fits: 0 shows everything, 1 folds the actions into "More", 2
// hides the title as well. The sums use size hints, not what is visible now, so the result does
// not depend on the level before.
void SectionToolbar::fold()
{
    // The row keeps its gap after hidden parts too.
    const QMargins margins = layout()->contentsMargins();
    // Ten items make nine gaps, 54 pixels; with side margins of 10 each, 74 pixels are spent
    // before any part is counted.
    const int gaps = (layout()->count() - 1) * rowGap;
    const auto rowWidth = [&](std::initializer_list<QWidget*> parts) {
        int width = margins.left() + margins.right() + gaps;
        for (QWidget* part : parts)
            width += part->sizeHint().width();
        // isHidden() tells whether the button itself was hidden. isVisible() would also be false
        // while the window is not yet shown, and the button's width would be missed.
        if (!stale_->isHidden())
            width += stale_->sizeHint().width();
        return width;
    };
    QWidget* tools = tools_.front()->parentWidget();
    // First the actions fold into "More", then the title too (its rename goes with them).
    const int level = rowWidth({title_, tools, correlate_, exaggeration_, undo_, redo_, fit_, export_}) <= width() ? 0
                      : rowWidth({title_, tools, exaggeration_, more_}) <= width()                         ? 1
                                                                                                           : 2;
    // Runs on each resize and refresh, so an unchanged level leaves the widgets alone and causes
    // no new layout.
    if (level == fold_)
        return;
    fold_ = level;
    for (QWidget* part : std::initializer_list<QWidget*>{correlate_, undo_, redo_, fit_, export_})
        part->setVisible(fold_ == 0);
    title_->setVisible(fold_ < 2);
    more_->setVisible(fold_ > 0);
}

// The folded tools as menu items; each clicks its button, so it acts as the button would.
void SectionToolbar::fillMore()
{
    QMenu* menu = more_->menu();
    menu->clear();
    // The title is hidden only at level 2; before that it can still be clicked for renaming, so no
    // entry is needed.
    if (title_->isHidden()) {
        connect(menu->addAction(QStringLiteral("Rename section\u2026")), &QAction::triggered, title_,
                &QAbstractButton::click);
        menu->addSeparator();
    }
    // Undo and redo are icon buttons without text, so their labels are given here; the others lend
    // their own.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{correlate_, undo_, redo_, fit_}) {
        const QString label = button == undo_ ? QStringLiteral("Undo") : button == redo_ ? QStringLiteral("Redo")
                                                                                          : button->text();
        QAction* action = menu->addAction(label);
        action->setEnabled(button->isEnabled());
        connect(action, &QAction::triggered, button, &QAbstractButton::click);
    }
    menu->addSeparator();
    // The export button's own menu is hung in as a submenu. It still belongs to that button, so
    // clear() at the next opening takes out its entry without deleting it.
    QAction* exporting = menu->addMenu(export_->menu());
    exporting->setText(export_->text());
}

void SectionToolbar::refresh()
{
    SectionEditor& editor = page_.editor();
    const auto& document = editor.document();
    if (!document)
        return;
    title_->setText(QStringLiteral("Section ") + document->name());
    // The ticks follow the page's state, so they are also right when the tool was changed
    // elsewhere.
    for (size_t i = 0; i < tools_.size(); ++i)
        tools_[i]->setChecked(sectionTools()[i].tool == page_.state.tool);
    // A correlation runs between holes, so it needs at least two on the section.
    correlate_->setEnabled(editor.sticks().size() >= 2);
    const double value = document->exaggeration();
    // A value not in the list gives -1, which leaves the box without a choice; it then shows the
    // placeholder set below, with the document's own value.
    const int index = exaggeration_->findData(value);
    exaggeration_->setCurrentIndex(index);
    exaggeration_->setPlaceholderText(QStringLiteral("V:H ") + kit::formatDouble(value));
    const size_t stale = staleVertices(*document, editor.sticks()).size();
    stale_->setVisible(stale > 0);
    stale_->setText(QStringLiteral("Update %1 snapped %2").arg(stale).arg(stale == 1 ? "point" : "points"));
    // Called after the title and the stale button have their new texts, since both widths count in
    // the sum.
    fold();
    undo_->setEnabled(editor.undoSteps() > 0);
    redo_->setEnabled(editor.redoSteps() > 0);
}

void SectionToolbar::updateStale()
{
    SectionEditor& editor = page_.editor();
    if (!editor.document())
        return;
    // Worked out afresh at the click, as the holes or the drawing may have changed since the
    // button's count was set. It is done before the change, so the moves do not alter the list
    // being walked.
    const std::vector<StaleVertex> stale = staleVertices(*editor.document(), editor.sticks());
    if (stale.empty())
        return;
    page_.change([&](SectionDocument& document) {
        for (const StaleVertex& vertex : stale) {
            // The vertex's present snap is handed over along with the new position, so that moving
            // it does not drop the tie. A vertex that is no longer found passes none.
            const auto present = document.vertex(vertex.id);
            document.moveVertex(vertex.id, vertex.to, present ? present->snap() : std::nullopt);
        }
    });
}

QCoro::Task<> SectionToolbar::rename()
{
    // The toolbar may be gone by the time the question is answered, hence the test of self before
    // page_ is used.
    QPointer<SectionToolbar> self(this);
    const QString name = page_.editor().document() ? page_.editor().document()->name() : QString();
    auto asking = page_.ask(QStringLiteral("Section name"), name);
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || !answer || answer->trimmed().isEmpty())
        co_return;
    const QString trimmed = answer->trimmed();
    page_.change([&](SectionDocument& document) { document.setName(trimmed); });
}

// A project with no server id gives its name, one with a server id its number, and with no project
// open the word "project" stands in. A project numbered 1042 with section A gives "1042 section A"
// before safeFileName().
QString SectionToolbar::baseName() const
{
    const auto& project = page_.editor().project();
    QString stem = QStringLiteral("project");
    if (project) {
        if (project->project && !project->project->serverId)
            stem = kit::textOr(project->data(), "name");
        else
            stem = project->project ? kit::textOr(project->data(), "number") : QString();
    }
    const QString name = page_.editor().document() ? page_.editor().document()->name() : QString();
    // Project and section names come from synced data: the name may not leave its folder.
    return safeFileName(stem + QStringLiteral(" section ") + name);
}

QCoro::Task<> SectionToolbar::exportAs(QString kind)
{
    SectionEditor& editor = page_.editor();
    if (!editor.document())
        co_return;
    QPointer<SectionToolbar> self(this);
    // Taken before any wait, so the file keeps the name the section had when the export was asked
    // for.
    const QString base = baseName();
    // DXF is written from the document itself, so it needs neither the reference nor a canvas size
    // and leaves before those are tested.
    if (kind == QLatin1String("dxf")) {
        const QString text = sectionDxf(*editor.document(), editor.sticks(),
                                        [&editor](const std::optional<QString>& code) { return editor.legendName(code); },
                                        editor.surfaceLines());
        auto saving = saveBytes(this, text.toUtf8(), QStringLiteral("dxf"), QStringLiteral("DXF drawing"),
                                QStringLiteral("application/dxf"), base + QStringLiteral(".dxf"));
        co_await std::move(saving);
        co_return;
    }
    // The picture is drawn on a worker from copies of what the canvas shows now.
    const QSizeF size = page_.state.canvasSize;
    const SectionView view = page_.state.view.value_or(SectionView{});
    // An explicit copy, so the user can go on editing while the worker reads this one.
    const SectionDocument document = editor.document()->copy();
    const std::vector<SectionStick> sticks = editor.sticks();
    const std::vector<SurfaceLine> surfaces = editor.surfaceLines();
    const std::shared_ptr<const Reference> reference = page_.services().reference().reference();
    // A printed sheet is light whatever the theme on screen; the image is the canvas.
    const bool sheet = kind == QLatin1String("pdf");
    const kit::ColourScheme light = kit::appTheme(kit::Brightness::light).scheme;
    const SectionColours colours = sheet ? SectionColours{light.surface, light.onSurface,
                                                          light.onSurfaceVariant.value_or(light.onSurface),
                                                          light.outlineVariant.value_or(light.onBackground), light.primary}
                                         : SectionColours{kit::themeSurface(this), kit::themeInk(this),
                                                          kit::themeMuted(this), kit::themeLine(this),
                                                          kit::themeAccent(this)};
    // Without the reference or with a canvas of no size there is nothing to draw, and the export
    // ends without a message.
    if (!reference || size.isEmpty())
        co_return;
    // The future is kept in a local: a lambda that is a temporary of the awaited
    // expression is destroyed twice by the compiler's coroutine frames.
    // The sheet's picture is cut down to the rows that show the section, so that no empty
    // band stands above or below the ground; the image shows the canvas as it is.
    QFuture<std::pair<std::optional<QByteArray>, QSizeF>> rendering = QtConcurrent::run([=] {
        // Everything is captured by value, the shared reference included, so the worker touches
        // neither the toolbar nor the editor. For a sheet the first painter only finds the frame
        // and the second draws it; for an image the frame is the canvas's view and size.
        const SectionPainter canvas(colours, document, *reference, sticks, surfaces, view);
        const SectionFrame frame = sheet ? canvas.framedToContent(size) : SectionFrame{view, size};
        const SectionPainter painter(colours, document, *reference, sticks, surfaces, frame.view);
        return std::pair{renderSection(painter, frame.size), frame.size};
    });
    const auto [png, pictureSize] = co_await std::move(rendering);
    if (!self || !png)
        co_return;
    if (kind == QLatin1String("png")) {
        auto saving = saveBytes(this, *png, QStringLiteral("png"), QStringLiteral("PNG image"),
                                QStringLiteral("image/png"), base + QStringLiteral(".png"));
        co_await std::move(saving);
        co_return;
    }
    QStringList units;
    // A unit whose hidden flag is missing or cannot be read as a boolean counts as shown. Four
    // holes with units Clay and Sand give "4 holes · Clay, Sand".
    for (const SectionUnit& unit : document.units())
        if (!kit::strictBool(*unit.data, "hidden").value_or(false))
            units << unit.name();
    QString shows = QString::number(sticks.size()) + QStringLiteral(" holes");
    if (!units.isEmpty())
        shows += QStringLiteral(" \u00b7 ") + units.join(QStringLiteral(", "));
    // The grid cell names the project's grid, as the site map's does; the exaggeration
    // goes with the scale, which it qualifies.
    const std::optional<ProjectOnDevice>& project = editor.project();
    const QString grid = coordinateSystemOf(project ? &*project : nullptr).value_or(QStringLiteral("Local coordinates"));
    // The height is taken as at least 1, so a picture of no height does not divide by zero.
    const double aspect = pictureSize.width() / std::max(1.0, pictureSize.height());
    // Width over view.scale is the stretch of ground across the canvas: 1200 at a scale of 4 gives
    // 300. printedScale() sets this against the picture's width on the sheet in millimetres.
    const QString scale = QStringLiteral("1:%1 at A3 \u00b7 V:H %2:1")
                              .arg(printedScale(size.width() / view.scale, drawingSheetPictureWidthMm(aspect)))
                              .arg(sheetNumber(document.exaggeration()));
    auto making = drawingSheetPdf(*png, QStringLiteral("SECTION ") + document.name(), grid, project, shows, aspect,
                                  DrawingSheetScale{.scale = scale});
    const QByteArray pdf = co_await std::move(making);
    // Making the PDF is a second wait, so the toolbar is tested again before it is handed to
    // saveBytes().
    if (!self)
        co_return;
    auto saving = saveBytes(this, pdf, QStringLiteral("pdf"), QStringLiteral("PDF"), QStringLiteral("application/pdf"),
                            base + QStringLiteral(".pdf"));
    co_await std::move(saving);
}

} // namespace drelk
