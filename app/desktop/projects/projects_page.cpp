#include "app/desktop/projects/projects_page.h"

#include "app/data/repository.h"
#include "app/desktop/project/amber.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace drelk {

namespace {

constexpr int columnStretch[] = {2, 4, 3, 4, 1};

// The office window's style sheet colours every label: a label of its own colour says so
// in a style sheet of its own (the palette too, for what reads it).
void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(colour)));
}

QLabel* cell(const QString& text, const QColor& colour, bool semiBold = false, Qt::Alignment align = Qt::AlignLeft)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    if (semiBold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    setTextColour(label, colour);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setText(text);
    label->setProperty("fullText", text);
    return label;
}

// A row of the table: five cells in the shared proportions, a click anywhere opens.
class ProjectRow final : public QFrame {
public:
    ProjectRow(std::function<void()> open, QWidget* parent = nullptr) : QFrame(parent), open_(std::move(open))
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        grid_ = new QGridLayout(this);
        grid_->setContentsMargins(16, 9, 16, 9);
        grid_->setHorizontalSpacing(12);
        for (int i = 0; i < 5; ++i)
            grid_->setColumnStretch(i, columnStretch[i]);
    }
    void add(int column, QLabel* label) { grid_->addWidget(label, 0, column); }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton && open_); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open_)
            open_();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        // One line each, cut with an ellipsis.
        for (auto* label : findChildren<QLabel*>()) {
            const QString full = label->property("fullText").toString();
            label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, label->width())));
        }
    }
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.setPen(kit::themeLine(this));
        painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    }

private:
    std::function<void()> open_;
    QGridLayout* grid_;
};

} // namespace

ProjectsPage::ProjectsPage(Repository& repository, const ProjectActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions)
{
    kit::onThemeChange(this, [this] { restyle(); });
    auto* title = new QLabel(QStringLiteral("Projects"));
    title->setFont(kit::themeFont(this, 24, 600));
    count_ = new QLabel;
    count_->setProperty("officeRole", "helper");
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("Search projects"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(160);
    create_ = new QPushButton(QStringLiteral("Create project"));
    create_->setProperty("officeRole", "primary");
    create_->setAutoDefault(false);
    create_->setDefault(true); // drawn as the office window's primary button
    // The icon is coloured again when the page is shown; set now so that the button is
    // measured with it.
    create_->setIcon(kit::flatIcon(kit::icons::plus(), kit::themeOnAccent(this)));
    connect(create_, &QPushButton::clicked, this, [this] {
        if (actions_.createProject)
            actions_.createProject();
    });
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(title);
    top->addWidget(count_, 0, Qt::AlignBottom);
    top->addStretch();
    top->addWidget(search_);
    top->addWidget(create_);

    auto* header = new ProjectRow({});
    header->setCursor(Qt::ArrowCursor);
    const char* heads[] = {"Number", "Name", "Client", "Site", "Holes"};
    for (int i = 0; i < 5; ++i) {
        heads_.push_back(cell(QString::fromLatin1(heads[i]), kit::themeMuted(this), true,
                              i == 4 ? Qt::AlignRight : Qt::AlignLeft));
        header->add(i, heads_.back());
    }

    rowsHost_ = new QWidget;
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    rows_->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rowsHost_);
    empty_ = new QLabel;
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(12);
    layout->addLayout(top);
    auto* table = new QVBoxLayout;
    table->setSpacing(0);
    table->addWidget(header);
    table->addWidget(scroll, 1);
    table->addWidget(empty_, 1);
    layout->addLayout(table, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    projectsSub_ = repository.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        rebuild();
    });
    holesSub_ = repository.watchHoles([this](const Repository::HolesByInvestigation& holes) {
        holes_ = holes;
        rebuild();
    });
    rebuild();
}

void ProjectsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restyle();
}

void ProjectsPage::restyle()
{
    // Icons and colours of the theme in effect where the page is shown, and after each
    // switch of it.
    if (!searchIcon_)
        searchIcon_ = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    searchIcon_->setIcon(kit::flatIcon(kit::icons::search(), kit::themeMuted(this)));
    create_->setIcon(kit::flatIcon(kit::icons::plus(), kit::themeOnAccent(this)));
    rebuild();
}

void ProjectsPage::rebuild()
{
    list_ = listProjects(projects_, holes_, search_->text());
    count_->setText(QString::number(list_.total) + QStringLiteral(" on this computer"));
    QPalette mutedPalette = count_->palette();
    mutedPalette.setColor(QPalette::WindowText, kit::themeMuted(this));
    count_->setPalette(mutedPalette);

    // Out of the table at once; deleted once the event that rebuilt the list is over.
    for (QWidget* row : rowWidgets_) {
        rows_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rowWidgets_.clear();
    const QColor ink = kit::themeInk(this);
    const QColor muted = kit::themeMuted(this);
    for (QLabel* head : heads_)
        setTextColour(head, muted);
    for (const ProjectListRow& project : list_.rows) {
        auto* row = new ProjectRow([this, uuid = project.uuid] {
            if (actions_.openProject)
                actions_.openProject(uuid);
        });
        QLabel* number = project.number ? cell(*project.number, ink, true)
                                        : cell(QStringLiteral("New \u00b7 not synced"), amberText(), true);
        if (!project.number)
            number->setToolTip(QStringLiteral("Started on this computer. It is numbered when it reaches the server."));
        row->add(0, number);
        row->add(1, cell(project.name, ink));
        row->add(2, cell(project.client, muted));
        row->add(3, cell(project.site, muted));
        row->add(4, cell(QString::number(project.holes), ink, false, Qt::AlignRight));
        rows_->insertWidget(static_cast<int>(rowWidgets_.size()), row);
        rowWidgets_.push_back(row);
    }

    const bool none = list_.rows.empty();
    rowsHost_->parentWidget()->parentWidget()->setVisible(!none);
    empty_->setVisible(none);
    setTextColour(empty_, muted);
    if (list_.total == 0)
        empty_->setText(QStringLiteral("No projects yet. Create one to start logging boreholes, or they arrive from "
                                       "the office with the next sync."));
    else
        empty_->setText(QStringLiteral("No project matches \u201c") + search_->text() + QStringLiteral("\u201d."));
}

} // namespace drelk
