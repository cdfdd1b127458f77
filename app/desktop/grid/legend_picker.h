#pragma once
// The legend picker: the popup in which the user chooses a legend or a ground material
// for a cell or a form field. A search input, the tabs (Suggested, Recent, Favourites,
// then one per legend group that has options), a grid of pattern tiles four a row, and a
// side panel with a large swatch of the selected legend, its favourite star and "Use".

#include "app/desktop/grid/legend_option.h"
#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QLabel;

namespace drelk {

class ElidedLabel;
class LegendMemory;
class LegendStarButton;
class LegendSwatch;
class LegendTabStrip;
class LegendTileGrid;

// Waits for the memory to load, then, when the context is still there, opens the picker
// over its window next to `anchor` (window coordinates) and completes with the chosen
// option's value, or none when the user closes it without choosing (or the context went
// away first). Taking a legend puts it first among the memory's recent legends. The
// memory outlives the context.
QCoro::Task<std::optional<QString>> showLegendPicker(QWidget* context, QRect anchor, std::optional<QString> current,
    LegendMemory& memory, std::vector<LegendOption> options, kit::Json rowValues, QString title);

class LegendPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize panelSize{660, 430};
    static constexpr int perRow = 4;
    static constexpr int tileHeight = 72;
    static constexpr int rowPitch = 76;
    static constexpr int sideWidth = 180;

    // `onClose` is told the chosen value, or none.
    LegendPicker(std::vector<LegendOption> options, LegendMemory& memory, const kit::Json& rowValues, QString title,
        std::optional<QString> current, std::function<void(std::optional<QString>)> onClose,
        QWidget* parent = nullptr);

    // The tab titles, fixed when the picker opens.
    const QStringList& tabs() const { return tabs_; }
    int selectedTab() const { return tab_; }
    int selectedTile() const { return tile_; }
    const std::vector<LegendOption>& shown() const { return shown_; }
    bool tabsVisible() const;
    // The message shown instead of the tiles, empty while there are tiles.
    QString emptyMessage() const;

    QLineEdit* search() const { return search_; }
    QWidget* tileGrid() const;
    // A tile's rectangle in the tile grid's coordinates.
    QRect tileRect(int index) const;
    QWidget* tabChip(int index) const;
    QAbstractButton* starButton() const;
    QAbstractButton* useButton() const { return use_; }
    LegendSwatch* sideSwatch() const { return swatch_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class LegendTileGrid;
    bool handleKey(QKeyEvent* event);
    void refresh();
    void selectTab(int index);
    void selectByKey(int index);
    void take(int index);
    void revealTile(int index);
    void updateSide();
    static QCoro::Task<> toggleFavourite(QPointer<LegendPicker> self, LegendMemory* memory, QString value);

    std::vector<LegendOption> options_;
    LegendMemory& memory_;
    std::function<void(std::optional<QString>)> onClose_;
    std::vector<LegendOption> suggested_;
    QStringList tabs_;
    std::vector<LegendOption> shown_;
    int tab_ = 0;
    int tile_ = 0;

    QLineEdit* search_;
    LegendTabStrip* strip_;
    QStackedWidget* body_;
    QScrollArea* scroll_;
    LegendTileGrid* grid_;
    QLabel* empty_;
    QWidget* side_;
    LegendSwatch* swatch_;
    ElidedLabel* label_;
    ElidedLabel* code_;
    LegendStarButton* star_;
    QAbstractButton* use_;
};

} // namespace drelk
