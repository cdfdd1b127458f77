/*
 * Lets the user show, hide and delete the layers of an overlay, or remove the whole drawing.
 * showOverlayLayersDialog and OverlayLayersView share one OverlayLayersState: the view changes the
 * overlay in it and sets its flag, and the coroutine reads both after the dialog has closed. The
 * dialog's own answer says only whether to remove the drawing. Rows are tied to layers by index,
 * so deleting a layer rebuilds the whole list.
 */
#include "app/desktop/sitemap/overlay_layers_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/commands/command_targets.h"
#include "app/desktop/desktop_theme.h"
#include "app/services.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

constexpr int listSide = 420;
constexpr int swatchSide = 12;

// The layer's colour as a small square.
class Swatch : public QWidget {
public:
    // The fixed size keeps the layout from stretching the square with the row.
    explicit Swatch(QColor colour) : colour_(colour) { setFixedSize(swatchSide, swatchSide); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), colour_);
        painter.setPen(kit::themeLine(this));
        // A one pixel outline is drawn along the right and bottom edges of its rectangle, so the
        // full 12 pixels would put those two lines outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor colour_;
};

// A name label that cuts its text with an ellipsis to the width it is given.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QString text) : full_(std::move(text))
    {
        // Without the ignored width, a long name would ask for its full length and push the count
        // and the delete button out of the list.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cut from the full text and not from the label's present one, so that a wider label gets
        // the lost letters back.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

} // namespace

// "#FF8000" gives red 255, green 128, blue 0. The length is checked as well because "#FFF" reads
// as a number too, but as the wrong colour; it gives the grey.
QColor layerColour(const QString& colour)
{
    bool ok = false;
    const uint rgb = colour.mid(1).toUInt(&ok, 16);
    return QColor::fromRgb(ok && colour.size() == 7 ? rgb : 0x808080u);
}

// The state is shared with the coroutine, so the edits outlive this view, which goes with the
// dialog.
OverlayLayersView::OverlayLayersView(kit::OfficeDialog& dialog, std::shared_ptr<OverlayLayersState> state)
    : dialog_(dialog), state_(std::move(state))
{
    setObjectName(QStringLiteral("overlayLayersDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(state_->overlay.name);
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);
    auto* note = new QLabel(
        QStringLiteral("Hidden layers stay in the drawing; deleted ones are gone from it on every computer."));
    note->setProperty("officeRole", "helper");
    note->setWordWrap(true);
    note->setFixedWidth(listSide);
    column->addWidget(note);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("overlayLayers"));
    scroll->setFixedSize(listSide, listSide);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget;
    listColumn_ = new QVBoxLayout(list_);
    listColumn_->setContentsMargins(0, 0, 10, 0);
    listColumn_->setSpacing(2);
    scroll->setWidget(list_);
    column->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    remove_ = new QPushButton(QStringLiteral("Remove drawing"));
    remove_->setFlat(true);
    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setProperty("officeRole", "primary");
    done_->setDefault(true);
    buttons->addWidget(remove_);
    buttons->addStretch();
    buttons->addWidget(done_);
    column->addLayout(buttons);
    // True asks for the whole drawing to be deleted, false from "Done" keeps it. Nothing is
    // deleted until the dialog has closed.
    connect(remove_, &QPushButton::clicked, this, [this] { dialog_.closeWith(true); });
    connect(done_, &QPushButton::clicked, this, [this] { dialog_.closeWith(false); });
    rebuild();
}

// Rows stand in the order of the overlay's layers, so the layer's index is the row's. An index
// outside the list gives null, and a pointer given out earlier is stale after a rebuild.
QCheckBox* OverlayLayersView::layerBox(int layer) const
{
    return layer >= 0 && layer < int(rows_.size()) ? rows_[layer].box : nullptr;
}

QToolButton* OverlayLayersView::deleteButton(int layer) const
{
    return layer >= 0 && layer < int(rows_.size()) ? rows_[layer].remove : nullptr;
}

// Builds the rows anew from the working copy. It is needed whenever layers change their index,
// because each row's handlers keep the index they were made with.
void OverlayLayersView::rebuild()
{
    // takeAt hands over the item, which is why it is deleted here. The closing stretch is an item
    // without a widget.
    while (QLayoutItem* item = listColumn_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once, so that no click reaches a row of the old numbering.
            widget->hide();
            // Deleted later because a rebuild can run inside the click of a button in one of these
            // rows, and that button must outlive its own signal.
            widget->deleteLater();
        }
        delete item;
    }
    rows_.clear();
    const SiteOverlay& overlay = state_->overlay;
    const std::vector<std::pair<int, int>> counts = overlay.countByLayer();
    for (int i = 0; i < int(overlay.layers.size()); ++i) {
        const OverlayLayer& layer = overlay.layers[i];
        int count = 0;
        // The counts are pairs of layer index and number, and a layer missing from them shows 0:
        // with (0, 5) and (2, 3), three layers show 5, 0 and 3.
        for (const auto& [index, n] : counts)
            if (index == i)
                count = n;
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        auto* box = new QCheckBox;
        // Set before the signal is connected, so that filling the list does not mark the overlay
        // as changed.
        box->setChecked(layer.visible);
        line->addWidget(box);
        line->addWidget(new Swatch(layerColour(layer.colour)));
        line->addWidget(new ElidedLabel(layer.name), 1);
        auto* number = new QLabel(QString::number(count));
        number->setProperty("officeRole", "helper");
        line->addWidget(number);
        auto* remove = new QToolButton;
        remove->setAutoRaise(true);
        remove->setIcon(kit::flatIcon(kit::icons::x(), kit::themeMuted(this)));
        remove->setToolTip(QStringLiteral("Delete this layer"));
        line->addWidget(remove);
        listColumn_->addWidget(row);
        rows_.push_back({box, remove});
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
            // The box shows the new state already; nothing else of the row changes.
            state_->overlay = state_->overlay.withLayerVisible(i, on);
            state_->changed = true;
        });
        connect(remove, &QToolButton::clicked, this, [this, i] {
            // The layers after this one move down by one: with layer 1 of 0, 1 and 2 deleted, the
            // old 2 becomes 1. The indices held by the present rows are wrong from here until the
            // rebuild.
            state_->overlay = state_->overlay.withoutLayer(i);
            state_->changed = true;
            rebuild();
        });
    }
    // Takes up the spare height, so a few rows stay together at the top.
    listColumn_->addStretch();
}

QCoro::Task<> showOverlayLayersDialog(QWidget* context, SiteOverlay overlay, AppServices& services)
{
    QPointer<QWidget> guard(context);
    // The state gets a copy; the original stays at hand for its identifier and for the name in the
    // error message.
    auto state = std::make_shared<OverlayLayersState>(OverlayLayersState{overlay, false});
    auto showing = showDesktopDialog<bool>(
        context, [state](kit::OfficeDialog& dialog) { return new OverlayLayersView(dialog, state); });
    const std::optional<bool> removed = co_await std::move(showing);
    // The dialog also closes when its window goes, and the services with it.
    if (!guard)
        co_return;
    Repository& repository = services.repository();
    try {
        // Removal goes before any layer edits, which are then dropped. A dismissed dialog has no
        // value and counts as "Done", so its edits are still saved.
        if (removed.value_or(false)) {
            auto deleting = repository.deleteSection(overlay.uuid);
            co_await std::move(deleting);
        } else if (state->changed) {
            // Saved under the identifier the overlay came with, so the edited copy takes the place
            // of the stored one.
            auto saving = repository.saveSection(overlay.uuid, state->overlay.toDocument());
            co_await std::move(saving);
        } else {
            // Nothing was written, so the sync below is skipped too.
            co_return;
        }
    } catch (const std::exception& e) {
        if (guard)
            showCommandMessage(guard, QStringLiteral("Could not save ") + overlay.name + QStringLiteral(": ")
                                          + QString::fromUtf8(e.what()));
        co_return;
    }
    services.sync().scheduleSync();
}

} // namespace drelk
