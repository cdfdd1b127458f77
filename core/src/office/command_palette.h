#pragma once
// The command palette: a search box over the caller's entries (commands, holes, tables),
// filtered as the user types, the best title match first, walked with the arrow keys and
// run with Enter or a click. The kit knows nothing of what an entry does.

#include "core/src/office/office_icon_data.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace kit {

class OfficeDialog;

struct PaletteEntry {
    QString title;
    bool searchOnly = false;
    std::optional<QString> subtitle = std::nullopt;
    IconData icon = nullptr;
    std::optional<QString> shortcut = std::nullopt;
    bool enabled = true;
    std::function<void()> run = nullptr;

    // Every word of the query occurs in the title and subtitle, in lower case.
    bool matches(const QString& query) const;
};

// The positions of the entries to list for the search text: without a query the entries
// that are not search-only; with one the matches by rank (the title equal to the query,
// starting with it, containing it, the rest), the caller's order within a rank. At most 50.
std::vector<int> paletteMatches(const std::vector<PaletteEntry>& entries, const QString& searchText);

inline constexpr int paletteLimit = 50;

// Opens the palette over the context's window; an entry chosen runs once the palette has
// closed. Completes when it has closed (and the entry has run).
QCoro::Task<> showCommandPalette(QWidget* context, std::vector<PaletteEntry> entries);

// The palette's content inside its dialog.
class CommandPalette : public QWidget {
    Q_OBJECT
public:
    CommandPalette(std::vector<PaletteEntry> entries, OfficeDialog& dialog, QWidget* parent = nullptr);

    QLineEdit* searchBox() const { return search_; }
    const std::vector<int>& shown() const { return shown_; }
    int selected() const { return selected_; }
    // The line of a listed entry, for clicks.
    QRect lineRect(int position) const;
    QWidget* list() const { return list_; }
    QWidget* nothing() const { return nothing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void choose(int position);

    std::vector<PaletteEntry> entries_;
    OfficeDialog& dialog_;
    QLineEdit* search_;
    QScrollArea* scroll_;
    QWidget* list_;
    QWidget* nothing_;
    std::vector<int> shown_;
    int selected_ = 0;
};

} // namespace kit
