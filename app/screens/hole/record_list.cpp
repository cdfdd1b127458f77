/*
 * Shows the records of one kind as a scrolling section of rows, or an empty state when there are
 * none. The constructor turns each record into a row, in record order, so one index serves both;
 * layOut then gives the rows their tops and heights for the viewport's width. Painting, hit tests
 * and rowRect all read those positions, so they depend on layOut having run. A press and release
 * on the same row leads to open, which hands the record to the caller's action.
 */
#include "app/screens/hole/record_list.h"

#include "app/field/hole_access.h"
#include "app/log/record_kind.h"
#include "app/log/reference.h"
#include "app/screens/hole/pull_to_refresh.h"
#include "core/src/json_values.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/shared_views.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

namespace drelk {

namespace {

constexpr int margin = 16;     // around the section
constexpr int topSpace = 12;   // above the section
constexpr int footSpace = 120; // below the last row, to scroll it clear of the foot
constexpr int padding = 16;    // inside a row
constexpr int verticalPadding = 11;
constexpr int gap = 10;
constexpr int chevronWidth = 14;
constexpr int minimumRow = 44;

// layOut measures titles with this font and the canvas draws with it; if the two differed, rows
// would get heights that do not suit their text.
QFont titleFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(16);
    return font;
}

QFont markFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(13);
    return font;
}

// The text in at most two lines of `width`, the second cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line has no text range until its width is set, so textStart and textLength are read
        // only after this.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // Takes all the text that is left, not just what wrapped onto this line, so the
            // ellipsis appears when more than two lines were needed. Line breaks in that rest
            // become spaces.
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// The section: a rounded panel on the page colour, the rows painted where they show.
class RecordList::Canvas : public QWidget {
public:
    Canvas(RecordList& list)
        : list_(list)
    {
        setCursor(Qt::PointingHandCursor);
    }
    int pressed = -1;

    int rowAt(const QPoint& point) const
    {
        const auto& rows = list_.rows_;
        if (point.x() < margin || point.x() > width() - margin)
            return -1;
        // Finds the first row that starts below the point, so the one before it is the only
        // candidate. With tops 12 and 56 and heights of 44, y = 60 gives row 1, y = 5 lies above
        // the section and y = 100 is already past the last row; both of those give -1.
        auto found = std::upper_bound(rows.begin(), rows.end(), point.y(), [](int y, const Row& r) { return y < r.top; });
        if (found == rows.begin())
            return -1;
        --found;
        return point.y() < found->top + found->height ? int(found - rows.begin()) : -1;
    }

    // Width left for a title beside its mark ("Unsent", "Needs review") and chevron.
    int titleWidth(const QString& mark) const
    {
        // Without a mark this is 32 + 14 + 10 = 56, so a canvas 360 wide leaves 360 - 32 - 56 =
        // 272 for the title. layOut chooses row heights from this width, so a change to the
        // spacing in paintEvent must be made here too.
        int reserved = 2 * padding + chevronWidth + gap;
        if (!mark.isEmpty())
            reserved += QFontMetrics(markFont(this)).horizontalAdvance(mark) + gap;
        return std::max(40, width() - 2 * margin - reserved);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const auto& rows = list_.rows_;
        if (rows.empty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF section(margin, rows.front().top, width() - 2 * margin,
            rows.back().top + rows.back().height - rows.front().top);
        QPainterPath outline;
        outline.addRoundedRect(section, 10, 10);
        painter.fillPath(outline, kit::themeSurface(this));
        // Keeps the fills of the first and last rows inside the rounded corners.
        painter.setClipPath(outline);

        const bool dark = kit::themeIsDark(this);
        const QColor ink = kit::themeInk(this);
        const QColor muted = kit::themeMuted(this);
        const QColor line = kit::themeLine(this);
        const QColor selectedFill = kit::mixColour(kit::themeAccent(this), kit::themeSurface(this), dark ? 0.78 : 0.82);
        const QFont title = titleFont(this);
        const QFont markText = markFont(this);
        const QFontMetrics titleMetrics(title);
        const QRect exposed = event->rect();
        // Begins at the row under the top of the exposed area, found as in rowAt; the loop ends at
        // its bottom, so a long list paints only the rows that need it.
        auto first = std::upper_bound(rows.begin(), rows.end(), exposed.top(), [](int y, const Row& r) { return y < r.top; });
        if (first != rows.begin())
            --first;
        for (auto at = first; at != rows.end() && at->top <= exposed.bottom(); ++at) {
            const Row& row = *at;
            const QRect box(margin, row.top, width() - 2 * margin, row.height);
            const int index = int(at - rows.begin());
            // Selection wins over the pressed look, so a selected row does not change while held.
            if (row.selected)
                painter.fillRect(box, selectedFill);
            else if (index == pressed)
                painter.fillRect(box, kit::themeSoft(this));
            // The half pixel puts the 1 wide pen on the middle of a pixel row; without it
            // antialiasing would blur the line over two.
            if (at != rows.begin()) {
                painter.setPen(QPen(line, 1));
                painter.drawLine(QPointF(box.left() + padding, box.top() + 0.5), QPointF(box.right() + 1, box.top() + 0.5));
            }
            // Moves left as the chevron and then the mark take their space; the title gets what
            // remains.
            int right = box.right() - padding;
            painter.setPen(QPen(muted, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const double cx = right - 4;
            const double cy = box.center().y() + 0.5;
            painter.drawPolyline(QPolygonF({QPointF(cx - 4, cy - 6), QPointF(cx + 2, cy), QPointF(cx - 4, cy + 6)}));
            right -= chevronWidth + gap;
            if (!row.mark.isEmpty()) {
                painter.setFont(markText);
                // A change the server did not take stands out from one on its way, in the
                // amber that marks it on the strip and in the desktop's grid.
                painter.setPen(row.mark == QLatin1String(needsReview) ? QColor(0xFF, 0x8F, 0x00) : muted);
                const int w = painter.fontMetrics().horizontalAdvance(row.mark);
                painter.drawText(QRect(right - w, box.top(), w, box.height()), Qt::AlignVCenter | Qt::AlignRight,
                    row.mark);
                right -= w + gap;
            }
            painter.setFont(title);
            painter.setPen(ink);
            const int left = box.left() + padding;
            const QStringList lines = twoLines(row.title, title, right - left);
            // Centres the lines as one block: a single line of 19 in a row of 44 starts (44 - 19)
            // / 2 = 12 below the row's top.
            int y = box.top() + (box.height() - int(lines.size()) * titleMetrics.lineSpacing()) / 2;
            for (const QString& text : lines) {
                painter.drawText(QRect(left, y, right - left, titleMetrics.lineSpacing()), Qt::AlignVCenter | Qt::AlignLeft, text);
                y += titleMetrics.lineSpacing();
            }
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Another button, or a press outside the rows, leaves -1, so the release that follows
        // opens nothing.
        pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int was = pressed;
        pressed = -1;
        update();
        // Sliding off the row before letting go cancels the tap. The call to open stays last
        // because its action may replace the list, and this canvas with it.
        if (was >= 0 && rowAt(event->position().toPoint()) == was)
            list_.open(was);
    }

private:
    RecordList& list_;
};

QString RecordList::emptyTitleOf(const RecordKind& kind)
{
    return QStringLiteral("No ") + kind.plural.toLower() + QStringLiteral(" yet");
}

QString RecordList::emptyTextOf(const RecordKind& kind, const LocationOnDevice& hole)
{
    // While the hole has a lock message, the text leaves out the invitation to add a record.
    if (holeLockMessage(hole))
        return QStringLiteral("Nothing has been logged here.");
    return QStringLiteral("Add the first one with \u201CAdd ") + kind.singular.toLower()
        + QStringLiteral("\u201D at the top. Everything is saved on this device as you go.");
}

RecordList::RecordList(RecordListInput input, QWidget* parent)
    : QScrollArea(parent)
    , input_(std::move(input))
{
    setObjectName(QStringLiteral("recordList:") + input_.kind->key);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Set up before the empty case returns, so an empty list can be pulled to refresh as well.
    if (input_.onRefresh)
        pull_ = new PullToRefresh(*this, input_.onRefresh);
    // Records that are not an array count as empty. No canvas is made here, so layOut has nothing
    // to do; the resizable setting lets the empty state fill the viewport instead.
    if (!input_.records.is_array() || input_.records.empty()) {
        setWidgetResizable(true);
        emptyTitle_ = emptyTitleOf(*input_.kind);
        emptyText_ = emptyTextOf(*input_.kind, input_.hole);
        auto* empty = new kit::EmptyState(kit::icons::stack2(), emptyTitle_, emptyText_);
        empty->setObjectName(QStringLiteral("noRecords"));
        setWidget(empty);
        return;
    }
    rows_.reserve(input_.records.size());
    for (const kit::Json& record : input_.records) {
        Row row;
        row.uuid = kit::readString(record, "uuid").value_or(QString());
        // The summary needs the reference data, so without it the row stands with a blank title.
        row.title = input_.reference ? input_.kind->summary(record, *input_.reference) : QString();
        // A record with both flags shows the review mark, as the first match wins.
        row.mark = kit::flag(record, "_review") ? QString::fromLatin1(needsReview)
                   : kit::flag(record, "_dirty")  ? QString::fromLatin1(unsent)
                                                  : QString();
        row.selected = input_.selected && *input_.selected == row.uuid;
        rows_.push_back(std::move(row));
    }
    canvas_ = new Canvas(*this);
    canvas_->setObjectName(QStringLiteral("records"));
    setWidget(canvas_);
    // The viewport paints the pane; the rows stand on it.
    canvas_->setAutoFillBackground(false);
    layOut();
}

RecordList::~RecordList() = default;

void RecordList::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that layOut reads the viewport's width after the scroll area
    // has handled the new size.
    QScrollArea::resizeEvent(event);
    layOut();
}

void RecordList::paintEvent(QPaintEvent* event)
{
    // A scroll area's paint events are for its viewport, so the painter must open on that and not
    // on the list itself.
    QPainter(viewport()).fillRect(event->rect(), kit::themePaper(this));
}

void RecordList::layOut()
{
    if (!canvas_)
        return;
    const int width = viewport()->width();
    if (width == laidOutWidth_)
        return;
    // Stored before the canvas is resized: a new height can show or hide the scroll bar, which
    // changes the viewport's width and calls layOut again from resizeEvent. A call with an
    // unchanged width then stops at the check above.
    laidOutWidth_ = width;
    // The width has to be set before the loop, because titleWidth reads it from the canvas; the
    // height follows once the rows are stacked.
    canvas_->resize(width, canvas_->height());
    const QFont font = titleFont(canvas_);
    const QFontMetrics metrics(font);
    // With a line spacing of 19, one line needs 19 + 22 = 41 and is raised to 44, while two lines
    // need 38 + 22 = 60. Rows of one, two and one lines then start at 12, 56 and 116 and end at
    // 160, and the canvas becomes 280 high.
    const int oneLine = std::max(minimumRow, metrics.lineSpacing() + 2 * verticalPadding);
    const int twoLine = std::max(minimumRow, 2 * metrics.lineSpacing() + 2 * verticalPadding);
    int y = topSpace;
    for (Row& row : rows_) {
        row.top = y;
        row.height = metrics.horizontalAdvance(row.title) <= canvas_->titleWidth(row.mark) ? oneLine : twoLine;
        y += row.height;
    }
    canvas_->resize(width, y + footSpace);
}

QWidget* RecordList::canvas() const
{
    return canvas_;
}

QRect RecordList::rowRect(int index) const
{
    // The index must be that of an existing row. The result is in canvas coordinates, so scrolling
    // does not change it.
    const Row& row = rows_.at(size_t(index));
    return {margin, row.top, canvas_->width() - 2 * margin, row.height};
}

void RecordList::open(int index)
{
    // An index outside the rows, or a list without an open action, is ignored.
    if (index < 0 || size_t(index) >= rows_.size() || !input_.onOpen)
        return;
    // The action may replace this list: it gets its own copy of the record.
    const kit::Json record = input_.records.at(size_t(index));
    // Copied for the same reason: if the list goes away during the call, the function held in
    // input_ would be destroyed while it runs.
    std::function<void(const kit::Json&)> onOpen = input_.onOpen;
    onOpen(record);
}

} // namespace drelk
