/*
 * Lists the entries that match the typed text and runs the chosen one after its dialog has closed.
 * Each edit of the search box refills `shown_`, which holds positions in `entries_` and not the
 * entries themselves, so a line on screen has to go through `shown_` to reach its entry. Painting,
 * clicks and keys work from that same list. A choice leaves as a position through the dialog's
 * result, and `showCommandPalette` looks it up in the vector the palette's entries were copied
 * from.
 */
#include "core/src/office/command_palette.h"

#include "core/src/office/empty_state.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/shared_views.h"

#include <QAction>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace kit {

namespace {

// Both `lineRect` and the click arithmetic use this height and the padding, so what is painted and
// what is clicked agree.
constexpr int lineHeight = 34;
constexpr int listPadding = 4;
constexpr int panelWidth = 560;
constexpr int panelHeight = 420;

// Runs of space count as one break and empty parts are dropped, so a blank query gives no words.
QStringList queryWords(const QString& query)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return query.toLower().split(space, Qt::SkipEmptyParts);
}

// A word holds no space, so it occurs in "title subtitle" exactly when it occurs in one of
// them; comparing without regard to case spares making lower-case copies per keystroke.
bool matchesWords(const PaletteEntry& entry, const QStringList& words)
{
    // With no words this is true, so a blank query matches every entry.
    return std::all_of(words.begin(), words.end(), [&](const QString& word) {
        return entry.title.contains(word, Qt::CaseInsensitive)
            || (entry.subtitle && entry.subtitle->contains(word, Qt::CaseInsensitive));
    });
}

// Lower is better. The query is compared as a whole, not word by word: "table new" matches the
// title "New table" by its words but still ranks 3, as does a match found only in the subtitle.
int titleRank(const QString& title, const QString& query)
{
    if (title.compare(query, Qt::CaseInsensitive) == 0)
        return 0;
    if (title.startsWith(query, Qt::CaseInsensitive))
        return 1;
    if (title.contains(query, Qt::CaseInsensitive))
        return 2;
    return 3;
}

// The listed entries, one line each; a click chooses the line.
class PaletteList : public QWidget {
public:
    // The entries are read through a reference to the palette's own vector; the list keeps no
    // copy.
    PaletteList(CommandPalette& palette, const std::vector<PaletteEntry>& entries)
        : QWidget(&palette)
        , palette_(palette)
        , entries_(entries)
    {
        setObjectName(QStringLiteral("paletteList"));
        setMouseTracking(false);
    }
    std::function<void(int)> onChoose;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // A click at y = 40 gives (40 - 4) / 34 = 1, the second line.
        const int position = (int(event->position().y()) - listPadding) / lineHeight;
        if (event->position().y() >= listPadding && position < int(palette_.shown().size()) && onChoose)
            onChoose(position);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont titleFont = themeFont(this, 13);
        const QFont smallFont = themeFont(this, 11.5);
        const QFontMetricsF titleMetrics(titleFont);
        const QFontMetricsF smallMetrics(smallFont);
        const QColor ink = themeInk(this);
        const QColor muted = themeMuted(this);
        const std::vector<int>& shown = palette_.shown();
        for (int position = 0; position < int(shown.size()); ++position) {
            const QRect line = palette_.lineRect(position);
            // Only lines touching the area to repaint are drawn, which spares measuring text that
            // is scrolled out of view.
            if (!line.intersects(event->rect()))
                continue;
            const PaletteEntry& entry = entries_[size_t(shown[size_t(position)])];
            if (position == palette_.selected())
                painter.fillRect(line, themeSelected(this));
            const QColor tone = entry.enabled ? ink : muted;
            double x = line.left() + 14;
            const double right = line.right() - 14;
            if (entry.icon)
                paintIcon(painter, QRectF(x, line.top() + (lineHeight - 16) / 2.0, 16, 16), entry.icon, tone, tone);
            // The icon's room is taken even without an icon, so that the titles line up.
            x += 16 + 10;
            double end = right;
            // The shortcut is placed first, from the right edge, and `end` moves to 12 before it,
            // so the title and subtitle are shortened instead of running into it.
            if (entry.shortcut) {
                const double width = smallMetrics.horizontalAdvance(*entry.shortcut);
                painter.setFont(smallFont);
                painter.setPen(muted);
                painter.drawText(QRectF(right - width, line.top(), width + 1, lineHeight), Qt::AlignVCenter, *entry.shortcut);
                end = right - width - 12;
            }
            painter.setFont(titleFont);
            painter.setPen(tone);
            // A wide shortcut can push `end` left of `x`, so the width is kept from going
            // negative.
            const QString title = titleMetrics.elidedText(entry.title, Qt::ElideRight, std::max(0.0, end - x));
            painter.drawText(QRectF(x, line.top(), end - x, lineHeight), Qt::AlignVCenter, title);
            // Measured on the shortened title, so the subtitle starts right after what was drawn
            // and gets only the room left.
            x += titleMetrics.horizontalAdvance(title) + 8;
            if (entry.subtitle && x < end) {
                painter.setFont(smallFont);
                painter.setPen(muted);
                const QString subtitle = smallMetrics.elidedText(*entry.subtitle, Qt::ElideRight, end - x);
                painter.drawText(QRectF(x, line.top(), end - x, lineHeight), Qt::AlignVCenter, subtitle);
            }
        }
    }

private:
    CommandPalette& palette_;
    const std::vector<PaletteEntry>& entries_;
};

} // namespace

// Splits the query on each call; `paletteMatches` splits it once and tests all entries against the
// same words.
bool PaletteEntry::matches(const QString& query) const
{
    return matchesWords(*this, queryWords(query));
}

std::vector<int> paletteMatches(const std::vector<PaletteEntry>& entries, const QString& searchText)
{
    // Trimmed because `titleRank` compares the whole text: with a space in front, "sink" would
    // neither equal nor start the title "Sink".
    const QString query = searchText.trimmed().toLower();
    std::vector<int> result;
    if (query.isEmpty()) {
        // Stops once 50 entries are listed; skipped search-only entries don't count toward that.
        for (size_t i = 0; i < entries.size() && result.size() < size_t(paletteLimit); ++i) {
            if (!entries[i].searchOnly)
                result.push_back(int(i));
        }
        return result;
    }
    const QStringList words = queryWords(query);
    std::vector<std::pair<int, int>> ranked; // rank, position
    for (size_t i = 0; i < entries.size(); ++i) {
        if (matchesWords(entries[i], words))
            ranked.emplace_back(titleRank(entries[i].title, query), int(i));
    }
    // Pairs sort by rank, then by position: the caller's order within a rank.
    const size_t kept = std::min(ranked.size(), size_t(paletteLimit));
    // Orders only the part that is kept. Pairs (3,0), (1,4) and (1,1) come out as positions 1, 4,
    // 0.
    std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(kept), ranked.end());
    for (size_t i = 0; i < kept; ++i)
        result.push_back(ranked[i].second);
    return result;
}

CommandPalette::CommandPalette(std::vector<PaletteEntry> entries, OfficeDialog& dialog, QWidget* parent)
    : QWidget(parent)
    , entries_(std::move(entries))
    , dialog_(dialog)
    , search_(new QLineEdit(this))
    , scroll_(new QScrollArea(this))
    , list_(nullptr)
    , nothing_(new QLabel(QStringLiteral("Nothing matches."), this))
{
    setObjectName(QStringLiteral("commandPalette"));
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    search_->setObjectName(QStringLiteral("paletteSearch"));
    search_->setPlaceholderText(QStringLiteral("Find a hole, a table or a command…"));
    search_->setFrame(false);
    search_->addAction(QIcon(oneToneIcon(icons::search(), 18, themeMuted(&dialog), 2)), QLineEdit::LeadingPosition);
    search_->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;font-size:15px;padding:14px 14px 14px 2px;"
                                          "color:%1;}")
                               .arg(cssColour(themeInk(&dialog))));
    search_->setTextMargins(6, 0, 0, 0);
    // The search box has the focus and gets the keys first, so the arrows and Enter are caught by
    // a filter on it.
    search_->installEventFilter(this);
    setFocusProxy(search_);
    connect(search_, &QLineEdit::textChanged, this, [this] {
        // The same line number may now mean another entry, so the mark goes back to the top, the
        // best match.
        selected_ = 0;
        rebuild();
    });
    column->addWidget(search_);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(cssColour(themeLine(&dialog))));
    column->addWidget(divider);

    auto* list = new PaletteList(*this, entries_);
    list->onChoose = [this](int position) { choose(position); };
    list_ = list;
    scroll_->setObjectName(QStringLiteral("paletteScroll"));
    // The search box keeps the keyboard; the list follows it.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(list_);
    list_->setAutoFillBackground(false);
    column->addWidget(scroll_);
    nothing_->setObjectName(QStringLiteral("paletteNothing"));
    nothing_->setContentsMargins(16, 16, 16, 16);
    nothing_->setStyleSheet(textStyle(themeMuted(&dialog), 13));
    column->addWidget(nothing_);
    // Comes last because it needs the search box, the scroll area, the list and the label; it
    // fills the list for the empty query.
    rebuild();
}

// In the list's own coordinates, not the palette's, so scrolling doesn't change it.
QRect CommandPalette::lineRect(int position) const
{
    return QRect(0, listPadding + position * lineHeight, list_->width(), lineHeight);
}

void CommandPalette::rebuild()
{
    shown_ = paletteMatches(entries_, search_->text());
    // An empty list is handled apart because `std::clamp` must not be given an upper bound below
    // the lower one, here -1 and 0.
    selected_ = shown_.empty() ? 0 : std::clamp(selected_, 0, int(shown_.size()) - 1);
    const bool any = !shown_.empty();
    scroll_->setVisible(any);
    nothing_->setVisible(!any);
    // Three lines give 2 * 4 + 3 * 34 = 110.
    const int listHeight = 2 * listPadding + int(shown_.size()) * lineHeight;
    // The scroll area resizes its widget to fit the view; the minimum height keeps the list at
    // full length, so that there is something to scroll.
    list_->setMinimumHeight(listHeight);
    // As tall as its lines, up to the panel's limit; scrolling beyond it.
    scroll_->setFixedHeight(std::min(listHeight, panelHeight - search_->sizeHint().height() - 1));
    list_->update();
}

void CommandPalette::choose(int position)
{
    if (position < 0 || position >= int(shown_.size()))
        return;
    const int index = shown_[size_t(position)];
    // Choosing a disabled entry does nothing and leaves the palette open.
    if (!entries_[size_t(index)].enabled)
        return;
    // The result is the position among all entries, not the line on screen, since the receiver
    // knows nothing of the filtering.
    dialog_.closeWith<int>(index);
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != search_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        if (!shown_.empty()) {
            // The mark stops at the first and last line and doesn't wrap around.
            selected_ = std::clamp(selected_ + (key == Qt::Key_Down ? 1 : -1), 0, int(shown_.size()) - 1);
            list_->update();
        }
        // Up and Down are used up here even when nothing is listed, so the search box doesn't act
        // on them.
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!shown_.empty())
            choose(selected_);
        // Enter is used up even with nothing to choose, so it goes no further than this filter.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> showCommandPalette(QWidget* context, std::vector<PaletteEntry> entries)
{
    // Shared with the builder below, which copies the vector into the palette. Positions mean the
    // same in both, and this one is still there after the palette is gone.
    auto shared = std::make_shared<std::vector<PaletteEntry>>(std::move(entries));
    const OfficeDialogFrame frame{.barrierAlpha = 0x42,
        .alignY = -0.6,
        .margins = QMargins(0, 0, 0, 0),
        .maximum = QSize(panelWidth, panelHeight),
        .floating = true};
    auto shown = showOfficeDialog<int>(
        context, [shared](OfficeDialog& dialog) { return new CommandPalette(*shared, dialog); }, frame);
    const std::optional<int> chosen = co_await std::move(shown);
    // The result is empty when the dialog closed without a choice, and then nothing runs.
    if (!chosen || *chosen < 0 || size_t(*chosen) >= shared->size())
        co_return;
    // An entry may have no action; choosing it just closes the palette.
    const std::function<void()> run = (*shared)[size_t(*chosen)].run;
    if (run)
        run();
}

} // namespace kit
