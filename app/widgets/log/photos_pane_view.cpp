/*
 * Draws one hole's photos as a scrolling grid of tiles and starts the flows that add or open one.
 * The model's changed signal drives refresh(), which matches the tiles on screen to the model's
 * list by photo uuid and then calls arrange() to place them; a resize of the scroll area calls
 * arrange() alone. order_ holds the tiles in display order and tiles_ finds the same widgets by
 * uuid, so both must change together. Adding and opening run as detached coroutines that end in a
 * PhotoSheetView, and capture() checks after each wait that the pane still exists.
 */
#include "app/widgets/log/photos_pane_view.h"

#include "app/widgets/open_file.h"
#include "app/field/hole_access.h"
#include "app/field/photo_sheet.h"
#include "app/field/photos_pane.h"
#include "app/widgets/log/photo_icons.h"
#include "app/widgets/log/photo_image.h"
#include "app/widgets/log/photo_sheet_view.h"
#include "app/widgets/log/picture_picker.h"
#include "core/src/office/empty_state.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <functional>

namespace drelk {

namespace {

constexpr int tileWidth = 180;
constexpr int tileGap = 10;
constexpr double tileRatio = 0.85;
constexpr int captionHeight = 22;
constexpr int gridMargin = 16;

// The picture formats the file picker offers.
const QStringList pictureExtensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("heic"), QStringLiteral("webp"), QStringLiteral("tif"),
                                    QStringLiteral("tiff"), QStringLiteral("bmp")};

// A scroll area that lays out its grid again whenever its width changes.
class GridScroll : public QScrollArea {
public:
    GridScroll(std::function<void()> onResize, QWidget* parent)
        : QScrollArea(parent)
        , onResize_(std::move(onResize))
    {
        setObjectName(QStringLiteral("photo-grid"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // arrange() sets the grid's size itself; a resizable widget would be stretched to the
        // viewport instead.
        setWidgetResizable(false);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first, so that its scroll bars follow the new size before the
        // callback reads the viewport's width.
        QScrollArea::resizeEvent(event);
        onResize_();
    }

private:
    std::function<void()> onResize_;
};

} // namespace

PhotoTileButton::PhotoTileButton(Repository& repository, QWidget* parent)
    : QAbstractButton(parent)
    , picture_(new PhotoImage(repository, PhotoImage::Fit::cover, false, this))
    , badge_(new QLabel(this))
    , captionLabel_(new QLabel(this))
{
    setObjectName(QStringLiteral("photo-tile"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The tile takes the clicks, not its parts.
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    captionLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setObjectName(QStringLiteral("photo-badge"));
    captionLabel_->setObjectName(QStringLiteral("photo-caption"));
    badge_->hide();
    restyle();
}

// Used for new tiles and for kept ones alike, so it sets every part again, also a badge that has
// to go once its value is none.
void PhotoTileButton::setTile(const Photo& photo, const QString& caption, const std::optional<QString>& badge)
{
    photo_ = photo;
    caption_ = caption;
    picture_->setPhoto(photo);
    setAccessibleName(caption.isEmpty() ? QStringLiteral("Photo") : caption);
    setToolTip(caption);
    badge_->setText(badge.value_or(QString()));
    badge_->setVisible(badge.has_value());
    badge_->adjustSize();
    // The caption is shortened only in resizeEvent(), and Qt sends no such event when just the
    // text changes. The handler ignores its argument, so null will do here.
    resizeEvent(nullptr);
}

QString PhotoTileButton::badge() const
{
    // Visibility is asked relative to the tile, so a badge counts even while the tile itself is
    // not on screen.
    return badge_->isVisibleTo(this) ? badge_->text() : QString();
}

void PhotoTileButton::resizeEvent(QResizeEvent*)
{
    // The caption strip is cut from the tile's height: a tile of 126 by 148 leaves a picture of
    // 126 by 126. Below the strip's own height the picture gets 0, not a negative size.
    picture_->setGeometry(0, 0, width(), std::max(0, height() - captionHeight));
    badge_->move(6, 6);
    captionLabel_->setGeometry(2, height() - captionHeight, width() - 4, captionHeight);
    // Shortened from the full caption_ each time, so a tile that grows again gets back the text it
    // had lost.
    captionLabel_->setText(captionLabel_->fontMetrics().elidedText(caption_, Qt::ElideRight, captionLabel_->width()));
}

void PhotoTileButton::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kit::themeAccent(this), 2));
    painter.drawRoundedRect(QRectF(picture_->geometry()).adjusted(1, 1, -1, -1), 10, 10);
}

bool PhotoTileButton::event(QEvent* event)
{
    const bool handled = QAbstractButton::event(event);
    // The caption's ink comes from the theme and has to be read again when the style changes.
    // restyle() sets style sheets on the labels, not on the tile, so it does not set off this
    // event again.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        restyle();
    return handled;
}

void PhotoTileButton::restyle()
{
    // White on black at 55 %, whatever the theme: it sits on the picture.
    badge_->setStyleSheet(QStringLiteral("QLabel{color:white;background:rgba(0,0,0,140);border-radius:4px;"
                                         "padding:2px 5px;font-size:10pt;}"));
    captionLabel_->setStyleSheet(kit::textStyle(kit::themeInk(this), 12));
}

// hole is copied into hole_ before it is moved into the model. Members are initialised in the
// order the class declares them, so hole_ must stay declared ahead of pane_.
PhotosPaneView::PhotosPaneView(FieldServices services, LocationOnDevice hole, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , hole_(hole)
    , pane_(std::make_unique<PhotosPane>(services, std::move(hole)))
    , lock_(new kit::MessageBox(std::nullopt, false, this))
    , add_(new kit::AppButton(PhotosPane::offerTitle(), [this] { offer(); }, true, this))
    , scroll_(new GridScroll([this] { arrange(); }, this))
    , grid_(new QWidget)
{
    setObjectName(QStringLiteral("photos-pane"));
    grid_->setObjectName(QStringLiteral("photo-tiles"));
    // The scroll area takes ownership of the grid, which is why the grid was made without a
    // parent.
    scroll_->setWidget(grid_);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea#photo-grid, QWidget#photo-tiles{background:transparent;}"));
    auto* column = kit::column(this, 10);
    column->setContentsMargins(gridMargin, 12, gridMargin, 0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(lock_, 1);
    top->addStretch();
    top->addWidget(add_, 0, Qt::AlignTop);
    add_->setObjectName(QStringLiteral("photo-add"));
    add_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    add_->setMinimumWidth(160);
    column->addLayout(top);
    column->addWidget(scroll_, 1);
    connect(pane_.get(), &PhotosPane::changed, this, [this] { refresh(); });
    refresh();
}

PhotosPaneView::~PhotosPaneView()
{
    // The model is a member and is destroyed after tiles_ and order_. A change it signalled on its
    // way out would otherwise run refresh() on members that are gone.
    pane_->disconnect(this);
}

void PhotosPaneView::setHole(const LocationOnDevice& hole)
{
    // Stored before the model hears of it, so that a refresh() set off by the model already reads
    // the new hole's lock.
    hole_ = hole;
    pane_->setHole(hole);
}

// Brings the whole pane in line with the model and the hole's lock. A lock takes away only the add
// button; the tiles stay and can still be opened.
void PhotosPaneView::refresh()
{
    const std::optional<QString> locked = holeLockMessage(hole_);
    lock_->setText(locked, false);
    add_->setVisible(!locked);

    const QString emptyText = pane_->emptyText();
    if (pane_->empty()) {
        // The empty state is built again only when its text differs from the one noted in the
        // property; otherwise the same widget is shown and hidden. Deleting the old one also takes
        // it out of the layout, so index 1 is again the place between the top row and the grid.
        if (!empty_ || empty_->property("drelk.text").toString() != emptyText) {
            delete empty_;
            empty_ = new kit::EmptyState(cameraIcon(), PhotosPane::emptyTitle(), emptyText, this);
            empty_->setProperty("drelk.text", emptyText);
            static_cast<QVBoxLayout*>(layout())->insertWidget(1, empty_, 1);
        }
        empty_->show();
        scroll_->hide();
    } else {
        if (empty_)
            empty_->hide();
        scroll_->show();
    }

    // Tiles still wanted move from tiles_ to kept, so what is left in tiles_ after the loop are
    // photos that have gone. With tiles A and B and a new list B, C, B is reused, C is made and A
    // is deleted. This counts on each uuid coming once in the list.
    std::unordered_map<QString, PhotoTileButton*> kept;
    order_.clear();
    for (const PhotoTileView& view : pane_->tiles()) {
        PhotoTileButton* tile = nullptr;
        if (auto found = tiles_.find(view.photo.uuid); found != tiles_.end()) {
            tile = found->second;
            tiles_.erase(found);
        } else {
            tile = new PhotoTileButton(services_.repository, grid_);
            // The photo is read from the tile at the click, not captured here, because setTile()
            // may have given the tile a newer value since.
            connect(tile, &QAbstractButton::clicked, this, [this, tile] {
                kit::runDetached(openPhoto(tile->photo()), "Opening a photo");
            });
        }
        tile->setTile(view.photo, view.caption, view.badge);
        // A child added to a parent already on screen stays hidden until it is shown.
        tile->show();
        kept.emplace(view.photo.uuid, tile);
        order_.push_back(tile);
    }
    // order_ was filled afresh above and no longer names these tiles, so arrange() cannot meet a
    // deleted one.
    for (auto& [uuid, gone] : tiles_)
        delete gone;
    tiles_ = std::move(kept);
    arrange();
}

void PhotosPaneView::arrange()
{
    const int width = scroll_->viewport()->width();
    const int columns = std::max(1, (width + tileGap + tileWidth - 1) / (tileWidth + tileGap));
    // The gaps come off before the width is shared out: 400 wide in 3 columns gives (400 - 20) / 3
    // = 126, and 126 / 0.85 a height of 148. The floor of 40 keeps a tile usable before the
    // viewport has a real width.
    const int tile = std::max(40, (width - (columns - 1) * tileGap) / columns);
    const int high = int(tile / tileRatio);
    for (size_t i = 0; i < order_.size(); ++i) {
        const int row = int(i) / columns;
        const int col = int(i) % columns;
        order_[i]->setGeometry(col * (tile + tileGap), row * (high + tileGap), tile, high);
    }
    // Rounded up so that a part-filled last row counts: 7 tiles in 3 columns make 3 rows. At a
    // height of 148 the grid is then 3 * 158 - 10 + 16 = 480 high, without a gap after the last
    // row but with a margin.
    const int rows = (int(order_.size()) + columns - 1) / columns;
    grid_->resize(width, std::max(0, rows * (high + tileGap) - tileGap + gridMargin));
}

void PhotosPaneView::offer()
{
    kit::runDetached(capture(), "Adding a photo");
}

QCoro::Task<> PhotosPaneView::capture()
{
    // The pane may be destroyed during any of the waits below; members are used again only after
    // self has been checked.
    QPointer<PhotosPaneView> self(this);
    auto choosing = kit::showActionSheet(this, PhotosPane::offerTitle(),
        {{PhotosPane::offerChoices().at(0)}, {PhotosPane::offerChoices().at(1)}});
    const std::optional<int> source = co_await std::move(choosing);
    if (!source || !self)
        co_return;
    // Both sources are the picture picker here: the camera's pictures are files too. A
    // scripted answer stands in for it in tests.
    std::optional<QString> path;
    if (openFileScripted()) {
        path = chooseFileToOpen(this, QStringLiteral("Pictures"), pictureExtensions);
    } else {
        auto picking = choosePicture(this, pictureExtensions);
        path = co_await std::move(picking);
    }
    if (!path || !self)
        co_return;
    QPointer<PhotosPane> pane(pane_.get());
    auto preparing = pane->capture(*path);
    std::unique_ptr<PhotoSheet> sheet = co_await std::move(preparing);
    if (!sheet || !self)
        co_return;
    Repository& repository = services_.repository;
    auto opening = PhotoSheetView::open(this, std::move(sheet), repository);
    co_await std::move(opening);
}

// The photo is taken by value because the coroutine outlives the click, and a refresh() meanwhile
// may change or delete the tile it came from.
QCoro::Task<> PhotosPaneView::openPhoto(Photo photo)
{
    std::unique_ptr<PhotoSheet> sheet = pane_->open(photo);
    Repository& repository = services_.repository;
    auto opening = PhotoSheetView::open(this, std::move(sheet), repository);
    co_await std::move(opening);
}

} // namespace drelk
