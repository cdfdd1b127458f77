/*
 * Lists a project's design lines and writes changes to them back to the project. setProject brings
 * the lines in and rebuilds the entries when they differ from those shown. Adding, editing and
 * deleting each change a copy of the list and give it to save, which stores the whole list and
 * then asks for a sync. None of them touches the list on screen: it changes when setProject is
 * called again with the updated project.
 */
#include "app/desktop/charts/design_lines_panel.h"

#include "app/data/repository.h"
#include "app/desktop/charts/design_line_dialog.h"
#include "app/desktop/charts/charts_content.h"
#include "app/desktop/desktop_theme.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_theme.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

constexpr int panelMargin = 10;

QLabel* label(const QString& text, const QFont& font)
{
    auto* made = new QLabel(text);
    made->setFont(font);
    return made;
}

// For a line against RL with three nodes the text ends in " vs RL · 3 nodes", after the
// parameter's label.
QString subtitleOf(const DesignLine& line)
{
    return DesignLine::parameterLabel(line.parameter) + QStringLiteral(" vs ") +
           (line.axis == ChartAxis::rl ? QStringLiteral("RL") : QStringLiteral("depth")) + QStringLiteral(" \u00b7 ") +
           QString::number(line.nodes.size()) + QStringLiteral(" nodes");
}

// The small close icon of an entry.
class DeleteButton : public QToolButton {
public:
    explicit DeleteButton(QWidget* parent = nullptr) : QToolButton(parent)
    {
        setObjectName(QStringLiteral("designLineDelete"));
        setToolTip(QStringLiteral("Delete"));
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        // An auto-raise button repaints as the pointer enters and leaves, which the hover colour
        // chosen in paintEvent needs.
        setAutoRaise(true);
    }

protected:
    // Replaces the style's drawing entirely, so no button frame appears. The 16 pixel icon sits 3
    // pixels in from each edge of the 22 pixel button.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = underMouse() ? kit::themeInk(this) : kit::themeMuted(this);
        kit::paintIcon(painter, QRectF(3, 3, 16, 16), kit::icons::x(), ink, ink, 1.8);
    }
};

// One line of the list: a press anywhere but on the close icon opens it.
class LineEntry : public QWidget {
public:
    // Keeps nothing of the line but the texts made from it; whatever opening needs must be held by
    // the callback.
    LineEntry(const DesignLine& line, std::function<void()> open, QWidget* parent = nullptr)
        : QWidget(parent), open_(std::move(open))
    {
        setObjectName(QStringLiteral("designLineEntry"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 0, 4);
        row->setSpacing(6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = label(line.name, kit::themeFont(parent, 13));
        name->setObjectName(QStringLiteral("designLineTitle"));
        auto* subtitle = label(subtitleOf(line), kit::themeFont(parent, 11.5));
        subtitle->setObjectName(QStringLiteral("designLineSubtitle"));
        texts->addWidget(name);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        remove_ = new DeleteButton;
        row->addWidget(remove_, 0, Qt::AlignVCenter);
    }

    QToolButton* remove() const { return remove_; }

protected:
    // The labels let mouse events through to the entry, while the close button takes its own, so a
    // press there does not also open the line. A press dragged off the entry before release does
    // nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            open_();
    }

private:
    std::function<void()> open_;
    QToolButton* remove_;
};

} // namespace

DesignLinesPanel::DesignLinesPanel(Repository& repository, kit::SyncEngine& sync, QWidget* parent)
    : QWidget(parent), repository_(repository), sync_(sync)
{
    setObjectName(QStringLiteral("designLines"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 0, 0, 0); // the border line at the left
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Left unfilled so that the background painted by the panel's paintEvent can show through the
    // scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("designLinesBody"));
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(panelMargin, panelMargin, panelMargin, panelMargin);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Design lines"));
    title->setObjectName(QStringLiteral("designLinesTitle"));
    title->setFont(kit::themeFont(this, 13, 600));
    heading->addWidget(title, 1);
    add_ = new QPushButton(QStringLiteral("+ Line"));
    add_->setObjectName(QStringLiteral("designLineAdd"));
    add_->setFlat(true);
    // Stays disabled until setProject brings a project with a uuid, without which save has nothing
    // to write to.
    add_->setEnabled(false);
    connect(add_, &QPushButton::clicked, this, [this] { kit::runDetached(addLine(), "design line"); });
    heading->addWidget(add_);
    column->addLayout(heading);

    auto* note = new QLabel(QStringLiteral("A profile of a parameter against depth or RL, drawn on every chart of it."));
    note->setObjectName(QStringLiteral("designLinesNote"));
    note->setWordWrap(true);
    note->setFont(kit::themeFont(this, 11.5));
    column->addWidget(note);
    column->addSpacing(8);

    // Holds the entries and nothing else, so showEntries can empty it completely and a position in
    // it is the index of a line.
    entries_ = new QVBoxLayout;
    entries_->setSpacing(0);
    column->addLayout(entries_);
    column->addStretch();
}

// May be called as often as the project is read: unchanged lines leave the entries alone.
void DesignLinesPanel::setProject(const ProjectOnDevice& project)
{
    projectUuid_ = project.uuid();
    add_->setEnabled(projectUuid_.has_value());
    // Done before the comparison, so a change of theme is picked up even when the lines are the
    // same.
    restyle();
    std::vector<DesignLine> lines = designLinesOf(project);
    // shown_ lets the first call through even when the project has no lines and so equals the
    // empty starting list.
    if (shown_ && lines == lines_)
        return;
    lines_ = std::move(lines);
    shown_ = true;
    showEntries();
}

void DesignLinesPanel::showEntries()
{
    // Takes from the front until takeAt gives null. The layout item does not own its widget, so
    // the two are deleted separately; the widget goes by deleteLater because the rebuild may be
    // running inside a click on that very entry.
    while (QLayoutItem* item = entries_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const DesignLine& line : lines_) {
        // The line and the uuid are captured by value, so the callbacks do not point into lines_,
        // which setProject replaces.
        auto* entry = new LineEntry(line, [this, line] { kit::runDetached(editLine(line), "design line"); }, this);
        connect(entry->remove(), &QToolButton::clicked, this,
                [this, uuid = line.uuid] { kit::runDetached(deleteLine(uuid), "design line"); });
        entries_->addWidget(entry);
    }
}

// Colours are matched by object name, so entries added later take them from the same sheet without
// another call.
void DesignLinesPanel::restyle()
{
    // The colours of the theme in effect, read again whenever the page is built.
    const QString sheet =
        QStringLiteral("#designLinesBody { background: transparent; }"
                       " #designLinesTitle, #designLineTitle { color: %1; }"
                       " #designLinesNote, #designLineSubtitle { color: %2; }")
            .arg(kit::cssColour(kit::themeInk(this)), kit::cssColour(kit::themeMuted(this)));
    // Setting a style sheet restyles every child, so it is skipped when the colours have not
    // changed.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

QWidget* DesignLinesPanel::entry(int index) const
{
    QLayoutItem* item = index >= 0 && index < entries_->count() ? entries_->itemAt(index) : nullptr;
    return item ? item->widget() : nullptr;
}

// An index out of range makes entry() give null, which the cast passes on. LineEntry has no
// Q_OBJECT, so qobject_cast could not be used here.
QWidget* DesignLinesPanel::deleteButton(int index) const
{
    auto* shown = dynamic_cast<LineEntry*>(entry(index));
    return shown ? shown->remove() : nullptr;
}

QCoro::Task<> DesignLinesPanel::addLine()
{
    // The panel may be destroyed while the dialog is open; the guard turns null then and is tested
    // before any member is used.
    QPointer<DesignLinesPanel> self(this);
    auto editing = editDesignLine(this, std::nullopt);
    std::optional<DesignLine> made = co_await std::move(editing);
    if (!self || !made)
        co_return;
    // Copied after the dialog closes, not before, so lines that arrived while it was open are
    // kept.
    std::vector<DesignLine> lines = lines_;
    lines.push_back(std::move(*made));
    auto saving = save(std::move(lines));
    co_await std::move(saving);
}

// Takes the line by value: the coroutine's own copy outlives the entry that started it, which a
// rebuild may delete while the dialog is open.
QCoro::Task<> DesignLinesPanel::editLine(DesignLine line)
{
    QPointer<DesignLinesPanel> self(this);
    auto editing = editDesignLine(this, line);
    std::optional<DesignLine> edited = co_await std::move(editing);
    if (!self || !edited)
        co_return;
    std::vector<DesignLine> lines = lines_;
    // Matched by uuid, which the form keeps through an edit, since positions may have changed
    // while the dialog was open.
    for (DesignLine& stored : lines)
        if (stored.uuid == edited->uuid)
            stored = *edited;
    auto saving = save(std::move(lines));
    co_await std::move(saving);
}

// Deletes at once, without a dialog; a uuid no longer in the list removes nothing.
QCoro::Task<> DesignLinesPanel::deleteLine(QString uuid)
{
    std::vector<DesignLine> lines = lines_;
    std::erase_if(lines, [&](const DesignLine& line) { return line.uuid == uuid; });
    auto saving = save(std::move(lines));
    co_await std::move(saving);
}

// Expects the complete list, as it is written as the new value of "design_lines".
QCoro::Task<> DesignLinesPanel::save(std::vector<DesignLine> lines)
{
    if (!projectUuid_)
        co_return;
    // Started as an array so that deleting the last line writes an empty array and not null.
    kit::Json list = kit::Json::array();
    for (const DesignLine& line : lines)
        list.push_back(line.toJson());
    // Taken before the wait, so that nothing after it reads a member: the panel may be gone by the
    // time the write finishes.
    kit::SyncEngine& sync = sync_;
    auto writing = repository_.updateProject(*projectUuid_, kit::Json{{"design_lines", std::move(list)}});
    co_await std::move(writing);
    sync.scheduleSync();
}

void DesignLinesPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), desktopChrome(this));
    // The border line, in the one pixel column that the outer layout's left margin keeps free.
    painter.fillRect(QRect(0, 0, 1, height()), kit::themeLine(this));
}

} // namespace drelk
