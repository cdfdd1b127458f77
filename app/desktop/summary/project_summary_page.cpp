/*
 * Shows one project's summary as a page of widgets and exports the same figures as a PDF. Each
 * stream callback stores the latest rows in a member and calls rebuild(), which works out the
 * summary again from everything held so far. rebuild() fills project_, summary_ and content_
 * together, or clears all three when the project is not found, and then show() replaces the
 * widgets. exportPdf() works from project_ and summary_, so it does nothing until a rebuild has
 * found the project. The free functions above the class build the single parts and take the page
 * as `themed`, to look up its fonts and colours.
 */
#include "app/desktop/summary/project_summary_page.h"

#include "app/data/repository.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/refused_holes.h"
#include "app/desktop/save_bytes.h"
#include "app/desktop/wrap_layout.h"
#include "app/log/reference_store.h"
#include "app/log/summary/project_summary_pdf.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/detached_task.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QCoroFuture>
#include <QtConcurrentRun>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

constexpr int tileWidth = 150;
constexpr int blockWidth = 260;

// The colour goes into the palette's WindowText role, which a QLabel draws its text with, so the
// label needs no style sheet of its own. The label has no parent yet; the layout it is added to
// gives it one.
QLabel* label(const QString& text, const QFont& font, const QColor& colour)
{
    auto* made = new QLabel(text);
    made->setFont(font);
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, colour);
    made->setPalette(palette);
    return made;
}

QIcon pdfIcon(const QWidget* themed)
{
    // The pixmap has 36 by 36 real pixels, and the device pixel ratio of 2 makes the painter work
    // in 18 by 18 logical units. That is why the icon's rectangle below is 18 wide, and the icon
    // stays sharp on a high-density screen. The ratio has to be set before the painter is opened
    // on the pixmap.
    QPixmap pixmap(QSize(18, 18) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintOfficeIcon(painter, QRectF(0, 0, 18, 18), kit::icons::fileTypePdf(), QColor(0xC6, 0x28, 0x28), true, themed);
    return QIcon(pixmap);
}

// A figure: its value large above its label, in a thin rounded border.
QWidget* tile(const SummaryFigure& figure, const QWidget* themed)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("summaryTile"));
    frame->setFixedWidth(tileWidth);
    // The selector ties the border to the object name set above. A bare border rule would also
    // reach the labels inside the frame, so the name and the selector must change together.
    frame->setStyleSheet(QStringLiteral("#summaryTile { border: 1px solid %1; border-radius: 6px; }")
                             .arg(kit::cssColour(kit::themeLine(themed))));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    column->addWidget(label(figure.value, kit::themeFont(themed, 22, 600), kit::themeInk(themed)));
    auto* caption = label(figure.label, kit::themeFont(themed, 11.5), kit::themeMuted(themed));
    caption->setWordWrap(true);
    column->addWidget(caption);
    return frame;
}

// One titled list of texts with their counts, with "None" under the title when the block has no
// rows. The fixed width makes long names wrap instead of widening the block.
QWidget* countBlock(const SummaryBlock& block, const QWidget* themed)
{
    auto* box = new QWidget;
    box->setFixedWidth(blockWidth);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(label(block.title, kit::themeFont(themed, 13.5, 600), kit::themeInk(themed)));
    if (block.rows.empty())
        column->addWidget(label(QStringLiteral("None"), kit::themeFont(themed, 13), kit::themeMuted(themed)));
    for (const auto& [text, count] : block.rows) {
        auto* row = new QHBoxLayout;
        auto* name = label(text, kit::themeFont(themed, 13), kit::themeInk(themed));
        name->setWordWrap(true);
        // The stretch factor of 1 gives the name all the spare width, which pushes the count to
        // the right edge so that the counts line up.
        row->addWidget(name, 1);
        row->addWidget(label(QString::number(count), kit::themeFont(themed, 13), kit::themeInk(themed)));
        column->addLayout(row);
    }
    // Takes up spare height below the rows, so a short block laid out beside a taller one keeps
    // its rows at the top.
    column->addStretch();
    return box;
}

// Builds a read-only table with no selection or focus. Its scroll bars are switched off, so it
// depends on fitRows() to make it tall enough for all its rows.
QTableWidget* holesTable(const SummaryContent& content, const QWidget* themed)
{
    const QStringList& columns = SummaryContent::columns();
    auto* table = new QTableWidget(int(content.table.size()), int(columns.size()));
    table->setObjectName(QStringLiteral("summaryHoles"));
    table->setHorizontalHeaderLabels(columns);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setFont(kit::themeFont(themed, 13));
    table->horizontalHeader()->setFont(kit::themeFont(themed, 12, 600));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < int(content.table.size()); ++r)
        for (int c = 0; c < int(columns.size()); ++c) {
            auto* item = new QTableWidgetItem(content.table[size_t(r)].value(c));
            item->setTextAlignment(
                Qt::AlignVCenter | (SummaryContent::numericColumn(c) ? Qt::AlignRight : Qt::AlignLeft));
            // The table takes ownership of the item here.
            table->setItem(r, c, item);
        }
    // The header items exist only because setHorizontalHeaderLabels() made them above; before that
    // call horizontalHeaderItem() would return null. Numeric headings are set to the right to
    // stand over their figures.
    for (int c = 0; c < int(columns.size()); ++c)
        if (SummaryContent::numericColumn(c))
            table->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignVCenter | Qt::AlignRight);
    return table;
}

// Shows every row without scrolling; called once the table is in the styled page, whose
// style sheet sets the header's height.
void fitRows(QTableWidget* table)
{
    table->ensurePolished();
    table->horizontalHeader()->ensurePolished();
    table->resizeRowsToContents();
    // The frame is counted twice, for its top and bottom edges. With a header of 24, a frame of 1
    // and three rows of 30, the height is 24 + 2 + 90 = 116. Row heights must be settled by
    // resizeRowsToContents() before they are added up.
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int r = 0; r < table->rowCount(); ++r)
        height += table->rowHeight(r);
    table->setFixedHeight(height);
}

SummaryProject projectTexts(const ProjectOnDevice& project)
{
    return {.number = project.number(), .name = project.name(), .clientName = project.clientName(),
        .address = project.address()};
}

} // namespace

ProjectSummaryPage::ProjectSummaryPage(Repository& repository, ReferenceStore& reference, QString projectUuid,
    QWidget* parent)
    : QWidget(parent), repository_(repository), reference_(reference), projectUuid_(std::move(projectUuid)),
      records_(repository, {QStringLiteral("samples"), QStringLiteral("tests"), QStringLiteral("core_runs")},
               [this] { rebuild(); })
{
    // body_ and column_ must be ready before the streams below are watched, because each callback
    // ends in rebuild(), and show() uses both.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("summaryScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    scroll->setAutoFillBackground(true);
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("summaryBody"));
    // Has the style sheet's background painted on this plain widget; show() sets that sheet under
    // the name "summaryBody".
    body_->setAttribute(Qt::WA_StyledBackground);
    scroll->setWidget(body_);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(24, 20, 24, 24);
    column_->setSpacing(16);

    projectsStream_ = repository_.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        rebuild();
    });
    holesStream_ = repository_.watchHoles([this](const Repository::HolesByInvestigation& holes) {
        holes_ = holes;
        rebuild();
    });
    countsStream_ = repository_.watchHoleCounts([this](const std::vector<std::pair<QString, HoleCounts>>& counts) {
        counts_ = counts;
        rebuild();
    });
    // A new hole the server refused is not counted until the review settles it.
    refusedStream_ = watchRefusedHoles(repository_, [this](const QSet<QString>& holes) {
        refused_ = holes;
        rebuild();
    });
    // The people and test names come from the reference data, so a change there also needs a
    // rebuild.
    connect(&reference_, &ReferenceStore::changed, this, &ProjectSummaryPage::rebuild);
}

ProjectSummaryPage::~ProjectSummaryPage() = default;

// Can run before every stream has answered: holes, counts and refusals not yet delivered are
// simply empty, and the page fills in as they arrive.
void ProjectSummaryPage::rebuild()
{
    // Stays null both before the first list of projects arrives and when the list lacks this uuid.
    // Either way the page is emptied. The pointer refers into projects_ and is used only within
    // this call.
    const ProjectOnDevice* project = nullptr;
    if (projects_)
        for (const ProjectOnDevice& candidate : *projects_)
            if (candidate.uuid() == projectUuid_) {
                project = &candidate;
                break;
            }
    if (!project) {
        project_.reset();
        summary_.reset();
        content_.reset();
        show({});
        return;
    }

    std::vector<std::pair<Json, QString>> holes;
    QStringList uuids;
    for (const Investigation& investigation : project->investigations) {
        // holes_ is a list of pairs and not a map, so each investigation is looked up by a linear
        // search. One without an entry adds no holes.
        const auto found = std::find_if(holes_.begin(), holes_.end(),
            [&](const auto& entry) { return entry.first == investigation.uuid; });
        if (found == holes_.end())
            continue;
        for (const LocationOnDevice& hole : found->second) {
            // A refused hole is left out of both `holes` and `uuids`, so its tests, samples and
            // core runs are left out of the summary as well.
            if (refused_.contains(hole.location.uuid))
                continue;
            holes.emplace_back(kit::decodeDocument(hole.location.data), hole.location.uuid);
            uuids << hole.location.uuid;
        }
    }
    // Holds only holes with at least one "dcp" test, since a count of 0 fails the condition. With
    // counts of 3 for hole A and 0 for hole B, only A gets an entry.
    QHash<QString, long long> dcp;
    for (const auto& [uuid, counts] : counts_)
        if (const long long tests = counts.of(QStringLiteral("dcp")))
            dcp.insert(uuid, tests);
    // Only the holes of this project count.
    QHash<QString, long long> ours;
    for (const QString& uuid : uuids)
        if (dcp.contains(uuid))
            ours.insert(uuid, dcp.value(uuid));

    // A new set of holes starts a new records query; until it answers there are none.
    records_.watch(uuids);

    const auto reference = reference_.reference();
    project_ = projectTexts(*project);
    // Uses whatever records have arrived for this set of holes. When more arrive, the callback
    // given to records_ in the constructor runs rebuild() again.
    summary_ = ProjectSummary::of(holes, ours, summaryPeople(reference->json), records_.records());
    content_ = SummaryContent::of(*project_, *summary_, summaryTestNames(*reference->schema));
    show(*content_);
}

// Throws away the old widgets and builds new ones, so no pointer to a widget inside the body may
// be kept across a call. Only body_ and column_ last.
void ProjectSummaryPage::show(const SummaryContent& content)
{
    // takeAt() hands the item over to this code, so it must be deleted here. Widgets go through
    // deleteLater(), which keeps them alive until control is back in the event loop, in case the
    // rebuild was reached from one of their own signals. The inner loop goes one level deep, which
    // is enough for the title row, the only layout added directly to the column.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        else if (QLayout* layout = item->layout())
            while (QLayoutItem* inner = layout->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        delete item;
    }
    // The old button is on its way out, so exportButton() returns null until a new one is made
    // below, and stays null while no project is shown.
    export_ = nullptr;
    // The document's own background (the theme is known once the page is in its window),
    // so the theme's ink reads on it in light and dark.
    body_->setStyleSheet(
        QStringLiteral("#summaryBody { background: %1; } QTableWidget { background: %1; color: %2; gridline-color: %3; }"
                       " QHeaderView::section { background: %4; color: %2; border: none;"
                       " border-right: 1px solid %3; border-bottom: 1px solid %3; padding: 3px 4px; }")
            .arg(kit::cssColour(desktopDocument(this)), kit::cssColour(kit::themeInk(this)),
                kit::cssColour(kit::themeLine(this)), kit::cssColour(desktopChrome(this))));
    // The member decides whether there is anything to show, not the argument: rebuild() resets
    // content_ and passes an empty value when the project is unknown.
    if (!content_)
        return;

    auto* titleRow = new QHBoxLayout;
    auto* title = label(content.title, kit::themeFont(this, 20, 600), kit::themeInk(this));
    title->setObjectName(QStringLiteral("summaryTitle"));
    titleRow->addWidget(title, 1);
    export_ = new QPushButton(pdfIcon(this), QStringLiteral("Export PDF"));
    export_->setCursor(Qt::PointingHandCursor);
    connect(export_, &QPushButton::clicked, this, [this] { kit::runDetached(exportPdf(), "summary PDF"); });
    titleRow->addWidget(export_);
    column_->addLayout(titleRow);

    auto* facts = label(content.facts.join(QStringLiteral(" · ")), kit::themeFont(this, 11.5), kit::themeMuted(this));
    facts->setObjectName(QStringLiteral("summaryFacts"));
    facts->setWordWrap(true);
    column_->addWidget(facts);

    auto* figures = new QWidget;
    figures->setObjectName(QStringLiteral("summaryFigures"));
    // A vertical policy of Maximum stops the tiles' container from growing beyond its size hint,
    // which leaves spare height to the stretch at the end of the column.
    figures->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* figureFlow = new WrapLayout(figures, 12);
    for (const SummaryFigure& figure : content.figures)
        figureFlow->addWidget(tile(figure, this));
    column_->addWidget(figures);

    auto* blocks = new QWidget;
    blocks->setObjectName(QStringLiteral("summaryBlocks"));
    blocks->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* blockFlow = new WrapLayout(blocks, 24);
    for (const SummaryBlock& block : content.blocks)
        blockFlow->addWidget(countBlock(block, this));
    column_->addWidget(blocks);

    column_->addWidget(label(QStringLiteral("By hole"), kit::themeFont(this, 15, 600), kit::themeInk(this)));
    QTableWidget* table = holesTable(content, this);
    column_->addWidget(table);
    // Must come after addWidget(), which puts the table under the body's style sheet; measured
    // earlier, the header could have another height.
    fitRows(table);
    column_->addStretch();
}

// Builds the content again from the stored project and summary with the current test names, and
// takes the file name before the first wait, so a rebuild during the wait cannot change this
// export.
QCoro::Task<> ProjectSummaryPage::exportPdf()
{
    if (!project_ || !summary_)
        co_return;
    const SummaryContent content =
        SummaryContent::of(*project_, *summary_, summaryTestNames(*reference_.reference()->schema));
    const QString name = summaryFileName(project_->number);
    // The page may be closed while the PDF is being made. This pointer then turns null, and the
    // check after the wait ends the export before `this` is used again.
    QPointer<ProjectSummaryPage> self(this);
    // Runs on a thread pool thread, so the window stays responsive. The lambda holds its own copy
    // of the content and never touches the page.
    QFuture<QByteArray> making = QtConcurrent::run([content] { return projectSummaryPdf(content); });
    const QByteArray bytes = co_await std::move(making);
    if (!self)
        co_return;
    auto saving = saveBytes(this, bytes, QStringLiteral("pdf"), QStringLiteral("PDF"), QStringLiteral("application/pdf"), name);
    co_await std::move(saving);
}

} // namespace drelk
