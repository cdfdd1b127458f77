/*
 * Shows the DCP tests of one hole as cards and runs the actions of their buttons. The repository's
 * stream hands over the list of tests, which is stored and the whole body built again from it.
 * Adding or removing a test therefore changes nothing on screen directly: the cards follow the
 * stream's next answer. The actions are detached coroutines that may outlast the pane, so a
 * message after a wait is shown only if the pane still exists.
 */
#include "app/desktop/holes/dcp_pane.h"

#include "app/data/repository.h"
#include "app/desktop/holes/dcp_card.h"
#include "app/desktop/holes/dialog_parts.h"
#include "app/desktop/holes/hole_write_lock.h"
#include "app/desktop/holes/new_dcp_dialog.h"
#include "app/desktop/message_bar_host.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "core/src/open_pdf.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

namespace drelk {

namespace {

const QColor amber = QColor::fromRgba(0xFFFF8F00);

QLabel* text(const QString& content, const QColor& colour, int size, int weight = 400)
{
    auto* label = new QLabel(content);
    label->setStyleSheet(kit::textStyle(colour, size, weight));
    label->setWordWrap(true);
    return label;
}

// A framed box in the line colour.
class CardFrame : public QFrame {
public:
    CardFrame() { setObjectName(QStringLiteral("dcpCard")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The theme's colours are read at each paint and not kept, unlike those of the labels,
        // which are fixed in their style sheets.
        painter.setPen(QPen(kit::themeLine(this), 1));
        painter.setBrush(kit::themeSurface(this));
        // The half pixel inwards puts the one-pixel line on whole pixels and keeps it from being
        // cut at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

QCoro::Task<bool> confirmRemoval(QWidget* context)
{
    auto asking = kit::showOfficeDialog<bool>(context, [](kit::OfficeDialog& dialog) -> QWidget* {
        auto* content = new QWidget;
        content->setFixedWidth(360);
        auto* column = kit::column(content, 12);
        column->addWidget(dialogTitle(QStringLiteral("Remove this DCP test?")));
        auto* body = new QLabel(QStringLiteral("It is not sent yet, so it is deleted for good."));
        body->setWordWrap(true);
        column->addWidget(body);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        auto* remove = new QPushButton(QStringLiteral("Remove"));
        column->addLayout(dialogActions(cancel, remove));
        QObject::connect(cancel, &QPushButton::clicked, content, [&dialog] { dialog.closeWith(false); });
        QObject::connect(remove, &QPushButton::clicked, content, [&dialog] { dialog.closeWith(true); });
        return content;
    });
    // A dialog that closes without an answer gives no value, which counts as not removing.
    co_return (co_await std::move(asking)).value_or(false);
}

} // namespace

DcpPane::DcpPane(HoleServices services, LocationOnDevice hole, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , hole_(std::move(hole))
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    body_ = new QWidget;
    body_->setAutoFillBackground(false);
    scroll->setWidget(body_);
    kit::column(this, 0)->addWidget(scroll);
    // The body is built once before the stream starts, as the pane has no tests until the first
    // answer, and that answer calls rebuild, which needs body_ in place.
    rebuild();
    stream_ = services_.repository.watchDcpTests(hole_.location.uuid, [this](const std::vector<DcpOnHole>& tests) {
        tests_ = tests;
        rebuild();
    });
}

void DcpPane::rebuild()
{
    // The old layout must go first, because a widget that still has a layout does not take
    // another. Deleting a layout leaves its widgets alive, so the direct children are deleted
    // after it, and their own children go with them.
    delete body_->layout();
    for (QWidget* child : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    // The buttons were deleted with the body's children, so the pointers to them are dropped
    // before new ones are made.
    new_ = nullptr;
    actions_.clear();
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    const QColor ink = kit::themeInk(this), muted = kit::themeMuted(this);
    // A hole with a write lock still shows its tests, but offers no button for a new one.
    const bool adding = !holeWriteLock(hole_).has_value();
    auto newButton = [this] {
        new_ = new QPushButton(QStringLiteral("New DCP…"));
        new_->setParent(body_);
        connect(new_, &QPushButton::clicked, this, [this] { kit::runDetached(addTest(), "new DCP"); });
        return new_;
    };
    // No list at all means that the stream has not answered yet, and the pane stays blank; an
    // empty list is an answer and gets its own text below.
    if (!tests_) {
        column->addStretch();
        column->addWidget(text(QString(), muted, 13), 0, Qt::AlignCenter);
        column->addStretch();
        return;
    }
    if (tests_->empty()) {
        column->addStretch();
        auto* empty = text(QStringLiteral("No DCP tests beside ") + hole_.identifier() + QStringLiteral("."), muted, 14);
        empty->setAlignment(Qt::AlignCenter);
        empty->setParent(body_);
        column->addWidget(empty, 0, Qt::AlignCenter);
        if (adding)
            column->addWidget(newButton(), 0, Qt::AlignCenter);
        column->addStretch();
        return;
    }
    auto* heading = new QHBoxLayout;
    auto* title = text(QStringLiteral("DCP tests beside ") + hole_.identifier(), ink, 17, 600);
    title->setParent(body_);
    heading->addWidget(title, 1);
    if (adding)
        heading->addWidget(newButton());
    column->addLayout(heading);
    auto* note = text(QStringLiteral("Recorded in the Field app or typed up here, and worked out on the server; drawn in the "
                                     "log sheet’s penetration resistance column."),
                      muted, 12);
    note->setParent(body_);
    column->addWidget(note);
    for (const DcpOnHole& test : *tests_) {
        QWidget* made = card(test);
        made->setParent(body_);
        column->addWidget(made);
    }
    column->addStretch();
}

QWidget* DcpPane::card(const DcpOnHole& test)
{
    const QColor ink = kit::themeInk(this), muted = kit::themeMuted(this);
    auto* frame = new CardFrame;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    // dcpItems gives at least the number and the depths, so first() has an item to return; the
    // number is set apart in a heavier weight and the rest is joined into one label.
    const QStringList items = dcpItems(test);
    auto* number = text(items.first(), ink, 13, 600);
    number->setWordWrap(false);
    line->addWidget(number);
    auto* rest = text(items.mid(1).join(QStringLiteral("   ")), ink, 13);
    line->addWidget(rest, 1);
    auto* action = new QPushButton(dcpAction(test));
    action->setFlat(true);
    actions_.push_back(action);
    line->addWidget(action);
    // The test is captured by value, because the next answer of the stream replaces tests_ and
    // deletes this card. The coroutines take a copy of their own in turn, as the button and its
    // lambda can go while they wait.
    connect(action, &QPushButton::clicked, this, [this, test] {
        kit::runDetached(dcpRemovable(test) ? remove(test) : report(test), "DCP card action");
    });
    column->addLayout(line);
    for (const QString& warning : test.warnings())
        column->addWidget(text(warning, amber, 12));
    const std::vector<DcpReading> readings = test.readings();
    if (readings.empty()) {
        column->addWidget(text(QStringLiteral("No readings yet."), muted, 12));
        return frame;
    }
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(18);
    table->setVerticalSpacing(3);
    const QStringList& headings = dcpReadingHeadings();
    auto place = [table](QLabel* label, int row, int column) {
        label->setWordWrap(false);
        // Columns 0 to 5 hold numbers and align right; column 6 holds the note and aligns left.
        // The 6 here depends on the order of the headings.
        label->setAlignment((column < 6 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        table->addWidget(label, row, column);
    };
    for (int c = 0; c < headings.size(); ++c)
        place(text(headings[c], muted, 12, 600), 0, c);
    // Row 0 holds the headings, so reading 0 goes to row 1.
    for (size_t r = 0; r < readings.size(); ++r) {
        const QStringList cells = dcpReadingCells(readings[r]);
        for (int c = 0; c < cells.size(); ++c)
            place(text(cells[c], ink, 12), int(r) + 1, c);
    }
    // The note column takes the spare width, which keeps the number columns close together.
    table->setColumnStretch(int(headings.size()) - 1, 1);
    column->addLayout(table);
    return frame;
}

// The label colours are fixed when the body is built, so a change of parent needs a full rebuild
// and not just a repaint.
bool DcpPane::event(QEvent* event)
{
    // The colours come from the theme of the window the pane is placed in.
    if (event->type() == QEvent::ParentChange)
        rebuild();
    return QWidget::event(event);
}

// Labels come first and buttons after them, whatever their places on screen. Empty labels, such as
// the blank one shown before the first answer or a cell without a value, are left out.
QStringList DcpPane::texts() const
{
    QStringList out;
    for (const QLabel* label : body_->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            out << label->text();
    for (const QPushButton* button : body_->findChildren<QPushButton*>())
        out << button->text();
    return out;
}

// Where no message bar host is found for the pane, the message is dropped.
void DcpPane::tell(const QString& message)
{
    if (MessageBarHost* bars = MessageBarHost::of(this))
        bars->showBar({.text = message});
}

// The dialog's result is not used, since a new test reaches the pane through the stream.
QCoro::Task<> DcpPane::addTest()
{
    auto adding = showNewDcpDialog(this, hole_, services_);
    co_await std::move(adding);
}

QCoro::Task<> DcpPane::report(DcpOnHole test)
{
    const std::optional<QString> path = dcpReportPath(test);
    // A test without a proper uuid has no report to ask for, and the press ends here without a
    // message.
    if (!path)
        co_return;
    // The guarded pointer turns null when the pane is deleted. After each wait the pane's members
    // may be used only once it has been checked.
    QPointer<DcpPane> self(this);
    QByteArray bytes;
    try {
        auto asking = services_.api.send(*path);
        bytes = (co_await std::move(asking)).body;
    } catch (const kit::OfflineException&) {
        if (self)
            tell(QStringLiteral("The DCP report needs a connection."));
        co_return;
    } catch (const kit::ApiException& refusal) {
        if (self)
            tell(refusal.message);
        co_return;
    }
    // The PDF opens even if the pane has gone in the meantime, as this step needs only the bytes
    // and the copied test; only the failure message needs the pane.
    try {
        auto opening = kit::openPdf(bytes, test.number() + QStringLiteral(".pdf"));
        co_await std::move(opening);
    } catch (const std::exception& failure) {
        if (self)
            tell(QString::fromUtf8(failure.what()));
    }
}

QCoro::Task<> DcpPane::remove(DcpOnHole test)
{
    QPointer<DcpPane> self(this);
    auto asking = confirmRemoval(this);
    const bool yes = co_await std::move(asking);
    // Unlike the report, the work after this wait reads services_ from the pane, so it stops when
    // the pane went while the question was open, even if the answer was yes.
    if (!yes || !self)
        co_return;
    try {
        auto removing = services_.repository.deleteUnsentDcp(test.uuid());
        co_await std::move(removing);
    } catch (const std::exception& refusal) {
        if (self)
            tell(QString::fromUtf8(refusal.what()));
    }
}

} // namespace drelk
