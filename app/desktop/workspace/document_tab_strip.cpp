/*
 * Keeps a row of tab widgets in step with the controller's open documents. Three repository
 * watches fill the name tables, and each of their answers, like each change signal of the
 * controller, ends in a full pass of rebuild(), which reuses the tab widgets by position. When the
 * active document differs from the one last revealed, the pass queues a scroll for a later turn of
 * the event loop. Width changes of the row or the viewport queue one too, through the event
 * filter.
 */
#include "app/desktop/workspace/document_tab_strip.h"

#include "app/data/repository.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/documents_controller.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/office/office_document_tab.h"
#include "core/src/office/sideways_scroll_area.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace drelk {

DocumentTabStrip::DocumentTabStrip(const WorkspaceContext& context, kit::Clock& clock, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , clock_(clock)
    , scroll_(new kit::SidewaysScrollArea(this))
    , row_(new QWidget)
{
    setObjectName(QStringLiteral("document-tabs"));
    setFixedHeight(30);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The strip's chrome shows through the scrolling row.
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                          "{ background: transparent; }"));
    auto* tabs = new QHBoxLayout(row_);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    tabs->addStretch();
    scroll_->setWidget(row_);
    // A tab that grows (its name arrives) or a strip that narrows (the window or a pane
    // resized, the tabs back after a start) keeps the active tab in view.
    row_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);

    // The watches start after the row and its layout exist, because their callbacks call
    // rebuild(), which reaches for that layout.
    Repository& repository = context.services.repository();
    sections_ = repository.watchAllSections([this](const Repository::SectionsByProject& groups) {
        // An answer replaces the whole table, so a section that is gone leaves no name behind.
        names_.sections.clear();
        for (const auto& [project, sections] : groups)
            for (const SectionOnDevice& section : sections) {
                const QString name = section.name();
                names_.sections.emplace(section.uuid(), name.isEmpty() ? QStringLiteral("Section") : name);
            }
        rebuild();
    });
    projects_ = repository.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        names_.projects.clear();
        for (const ProjectOnDevice& project : projects)
            names_.projects.emplace_back(project.uuid(),
                project.project ? kit::textOr(project.data(), "name") : QStringLiteral("No project"));
        rebuild();
    });
    // The groups by investigation are flattened to one map by hole uuid, since a document knows
    // its hole by that uuid alone. The whole row is kept because the title asks it for its
    // identifier.
    holes_ = repository.watchHoles([this](const Repository::HolesByInvestigation& groups) {
        names_.holes.clear();
        for (const auto& [log, holes] : groups)
            for (const LocationOnDevice& hole : holes)
                names_.holes.emplace(hole.location.uuid, hole);
        rebuild();
    });
    connect(&context.documents, &DocumentsController::changed, this, &DocumentTabStrip::rebuild);
    // Documents already open get their tabs here without waiting for a signal; names not known yet
    // show as placeholders.
    rebuild();
}

DocumentTabStrip::~DocumentTabStrip() = default;

QStringList DocumentTabStrip::titles() const
{
    QStringList out;
    for (const kit::OfficeDocumentTab* tab : tabs_)
        out << tab->fields().title;
    return out;
}

// The tab at a position stands for the open document at the same position, not for one document
// for life. With three documents open, closing the second deletes the third widget and gives the
// second widget the third document's fields.
void DocumentTabStrip::rebuild()
{
    DocumentsController& documents = context_.documents;
    const std::vector<DesktopDocument>& open = documents.open();
    // The shared pointer is held for the whole pass, as the titles below get only the raw pointer.
    const std::shared_ptr<const Reference> reference = context_.services.reference().reference();
    auto* layout = static_cast<QHBoxLayout*>(row_->layout());
    // Surplus tabs go from the end, so the loop below meets at most as many tabs as documents.
    // Deleting a tab also takes it out of the row's layout.
    while (tabs_.size() > open.size()) {
        delete tabs_.back();
        tabs_.pop_back();
    }
    for (size_t index = 0; index < open.size(); ++index) {
        // A copy, because the callbacks below outlive this pass and the controller's list may
        // change under a reference.
        const DesktopDocument document = open[index];
        // Selecting goes by position, which stays right because every change of the list must lead
        // to a new pass that renews the callbacks. Closing and keeping carry the document itself.
        kit::OfficeDocumentTabFields fields{
            .title = tabTitle(document, names_, reference.get()),
            .icon = tabIcon(document.kind),
            .active = static_cast<int>(index) == documents.active(),
            .preview = documents.isPreview(document),
            .onSelect = [&documents, index] { documents.activate(static_cast<int>(index)); },
            .onClose = [close = context_.closeDocument, document] { close(document); },
            .onKeep = [&documents, document] { documents.keep(document); },
        };
        if (index < tabs_.size()) {
            tabs_[index]->setFields(std::move(fields));
        } else {
            auto* tab = new kit::OfficeDocumentTab(std::move(fields), clock_, row_);
            // Inserting at the index keeps the constructor's stretch last: with two tabs the
            // stretch is item 2, and a third tab inserted at 2 pushes it to 3. The tabs thus stay
            // packed to the left.
            layout->insertWidget(static_cast<int>(index), tab);
            tabs_.push_back(tab);
        }
        // A negative active index turns into a huge size_t here and so matches no tab.
        tabs_[index]->setObjectName(index == static_cast<size_t>(documents.active()) ? QStringLiteral("active document tab")
                                                                                     : QString());
    }
    const std::optional<DesktopDocument> active = documents.activeDocument();
    // Compared by document rather than by index, so a new name or a shifted position does not
    // scroll the strip. With no active document the memory is cleared, and opening the same
    // document again reveals it again.
    if (active != revealed_) {
        revealed_ = active;
        if (active)
            QTimer::singleShot(0, this, [this] { reveal(true); });
    }
}

void DocumentTabStrip::reveal(bool animate)
{
    const int active = context_.documents.active();
    // The call comes from a timer, so the active document may have changed or gone since it was
    // queued.
    if (active < 0 || active >= static_cast<int>(tabs_.size()))
        return;
    // The row's new width, the tab's place and the scroll range are laid out first: a tab
    // just added has none yet, and the range would not reach it (the area sizes its row
    // and its range on a layout request).
    row_->layout()->activate();
    QCoreApplication::sendPostedEvents(row_, QEvent::LayoutRequest);
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scroll_, &request);
    const QWidget* tab = tabs_[static_cast<size_t>(active)];
    QScrollBar* bar = scroll_->horizontalScrollBar();
    // The tab's edges as seen in the viewport. With a viewport 300 wide, the bar at 100 and a tab
    // 120 wide at x 350, left is 250 and right 370, so the target is 100 + 70 = 170. With the tab
    // at x 40, left is -60 and the target 40.
    const int left = tab->x() - bar->value();
    const int right = left + tab->width();
    const int room = scroll_->viewport()->width();
    int target = bar->value();
    // The right edge is tested first, so a tab that sticks out on both sides is lined up at its
    // right end.
    if (right > room)
        target += right - room;
    else if (left < 0)
        target += left;
    if (target == bar->value())
        return;
    // Counts actual moves: a tab already in full view has returned above.
    ++reveals_;
    if (!animate) {
        bar->setValue(target);
        return;
    }
    // With no start value set, the slide begins at the bar's current value. It deletes itself at
    // the end, and the strip as parent takes it along if destroyed earlier.
    auto* move = new QPropertyAnimation(bar, "value", this);
    move->setDuration(150);
    move->setEndValue(target);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

bool DocumentTabStrip::eventFilter(QObject* watched, QEvent* event)
{
    // Casts the event unchecked, so the condition below must test for a resize before it calls
    // this.
    const auto widthChanged = [event] {
        const auto* resize = static_cast<QResizeEvent*>(event);
        return resize->size().width() != resize->oldSize().width();
    };
    if (event->type() == QEvent::Resize && (watched == row_ || watched == scroll_->viewport()) && widthChanged() &&
        revealed_ && !revealing_) {
        // One timer serves all resizes that arrive before it fires. The flag falls before reveal()
        // runs, so a resize caused by its layout work can queue another.
        revealing_ = true;
        QTimer::singleShot(0, this, [this] {
            revealing_ = false;
            reveal(false);
        });
    }
    // The event is only observed here and goes on to its widget as the base class decides.
    return QWidget::eventFilter(watched, event);
}

void DocumentTabStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), desktopChrome(this));
}

} // namespace drelk
