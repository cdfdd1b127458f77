/*
 * Shows the scanned pages of one hole as a strip of tabs over a zoomable image, with tools to add,
 * remove, activate and read them. The repository's watch delivers the list of sheets, and each
 * delivery runs rebuild(), which remakes the tabs, sets the tools' visibility and swaps the
 * viewer. Commands write to the repository and ask for a sync; they do not edit the list
 * themselves. The pane and its viewer share one transform, changed by buttons in the pane and by
 * drag and wheel in the page. Coroutines test a QPointer after a wait before touching their widget
 * again, since it may be destroyed meanwhile.
 */
#include "app/desktop/field_sheets/field_sheet_pane.h"

#include "app/data/repository.h"
#include "app/desktop/ask_question.h"
#include "app/desktop/field_sheets/read_field_sheets.h"
#include "app/desktop/import/on_worker.h"
#include "app/widgets/open_file.h"
#include "app/services.h"
#include "app/sheet_pages/sheet_pages.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace drelk {

namespace {

QString colourCss(const QColor& colour) { return QStringLiteral("color: %1;").arg(kit::cssColour(colour)); }

// The flag lives in the sheet's encoded document, so each call decodes that document again.
bool isActive(const FieldSheet& sheet) { return kit::flag(kit::decodeDocument(sheet.data), "is_active"); }

QImage decoded(const QByteArray& bytes)
{
    QImage image;
    // The format is detected from the bytes themselves. The exception is caught around the wait in
    // FieldSheetPage::load, which then leaves the image null.
    if (!image.loadFromData(bytes))
        throw std::runtime_error("not an image");
    return image;
}

// Its icon is set with the pane's colours (`FieldSheetPane::restyle`).
QToolButton* iconButton(const QString& tip)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tip);
    button->setFixedSize(26, 26);
    return button;
}

// Has the same 26 pixel square as iconButton, which fits the bar's fixed height of 30.
QToolButton* textButton(const QString& text, const QString& tip)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setText(text);
    button->setToolTip(tip);
    button->setFixedSize(26, 26);
    return button;
}

// One page's tab: its label, bold with "active" for the active page, the pending-upload
// mark, and the selection behind it; in the colours of the pane it is made for.
class PageTab : public QWidget {
public:
    PageTab(const QWidget* themed, const QString& label, bool active, bool selected, bool uploaded,
            std::function<void()> tap)
        : tap_(std::move(tap))
    {
        // The name and properties make the tab's state readable through a plain QWidget, since
        // this class is local to the file.
        setObjectName(QStringLiteral("sheet-tab"));
        setProperty("label", label);
        setProperty("active", active);
        setProperty("selected", selected);
        setProperty("uploaded", uploaded);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(4);
        auto* text = new QLabel(label);
        // Fonts and colours come from the pane because the tab has no parent yet while its
        // constructor runs.
        text->setFont(kit::themeFont(themed, 12, active ? 700 : 400));
        row->addWidget(text);
        if (active) {
            auto* word = new QLabel(QStringLiteral("active"));
            word->setFont(kit::themeFont(themed, 10.5));
            word->setStyleSheet(colourCss(kit::themeMuted(themed)));
            row->addWidget(word);
        }
        if (!uploaded) {
            auto* cloud = new kit::OfficeIcon(kit::icons::refresh(), kit::themeMuted(themed), 13, true);
            cloud->setObjectName(QStringLiteral("sheet-pending"));
            cloud->setToolTip(QStringLiteral("Kept here; uploads on the next sync with signal"));
            row->addWidget(cloud);
        }
        selected_ = selected;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!selected_)
            return;
        // By now the tab sits in the pane, so its own theme lookup works. The one pixel inset
        // keeps the smoothed edge inside the widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::themeSelected(this));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release inside the tab, so dragging off before letting go cancels the click. The
        // callback leads to rebuild(), which discards this very tab; nothing here may touch
        // members after the call.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            tap_();
    }

private:
    std::function<void()> tap_;
    bool selected_ = false;
};

} // namespace

// The transform is borrowed from the pane and must stay valid while the page paints or takes mouse
// input. Loading starts at once and runs detached, so the page first paints in its loading state.
FieldSheetPage::FieldSheetPage(AppServices& services, FieldSheet sheet, QTransform* transform, QWidget* parent)
    : QWidget(parent)
    , sheet_(std::move(sheet))
    , transform_(transform)
{
    setObjectName(QStringLiteral("sheet-page"));
    setMouseTracking(false);
    kit::runDetached(load(services), "Showing a field sheet");
}

FieldSheetPage::~FieldSheetPage() = default;

QCoro::Task<> FieldSheetPage::load(AppServices& services)
{
    // The uuid and address are copied into the coroutine, and self turns null if the page is
    // destroyed during a wait. Each wait is therefore followed by a test of self before a member
    // is used.
    QPointer<FieldSheetPage> self(this);
    const QString uuid = sheet_.uuid;
    const std::optional<QString> address = kit::readString(kit::decodeDocument(sheet_.data), "large_url");
    // Bytes kept on this device come first; the network is used only when there are none and the
    // sheet has a non-empty address.
    auto reading = services.repository().fieldSheetBytes(uuid);
    std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!self)
        co_return;
    if (!bytes && address && !address->isEmpty()) {
        // The server's copy: https only, with the transfer's time-outs and size bound.
        auto client = std::make_shared<QNetworkAccessManager>();
        // The manager has to outlive the reply it serves. Held in the coroutine's frame rather
        // than in the widget, it lasts through the wait even if the page is closed.
        auto fetching = kit::fetchFromStorage(*client, *address);
        bytes = co_await std::move(fetching);
        if (!self)
            co_return;
    }
    // Stays null when there are no bytes or they do not decode; paintEvent then shows the
    // unavailable text for both cases.
    QImage image;
    if (bytes) {
        try {
            // Decoding a large scan would stall the window, so it runs on a worker. QImage, unlike
            // QPixmap, may be used outside the GUI thread.
            auto decoding = onWorker([bytes = *bytes] { return decoded(bytes); });
            image = co_await std::move(decoding);
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
    }
    // The image and the flag change together on the GUI thread, so no paint sees loading ended
    // without its result.
    image_ = std::move(image);
    loading_ = false;
    update();
}

// Gives the page's rectangle before zoom and pan; paintEvent applies the shared transform on top.
// An identity transform therefore means fitted to the width.
QRectF FieldSheetPage::fitted() const
{
    if (image_.isNull())
        return {};
    // The page fills the pane's width, so that a short pane under the grid shows it large
    // enough to read, from its top down (dragged to see the rest); a page that is shorter
    // than the pane at that width is centred in it.
    const QSizeF image = image_.size();
    // In a pane 800 wide and 500 high, a 1000 by 1500 scan becomes 800 by 1200 and starts at the
    // top, while a 1000 by 500 one becomes 800 by 400 and starts at 50. The lower bound of 1 keeps
    // the division defined.
    const QSizeF size(width(), width() * image.height() / std::max(1.0, image.width()));
    return QRectF(QPointF(0, std::max(0.0, (height() - size.height()) / 2)), size);
}

void FieldSheetPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Set before the transform, so the clip stays in widget coordinates however far the page is
    // panned.
    painter.setClipRect(rect());
    // Loading is tested first, because the image is null during loading too and would otherwise be
    // reported as unavailable.
    if (loading_) {
        painter.setPen(kit::themeMuted(this));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("…"));
        return;
    }
    if (image_.isNull()) {
        painter.setPen(kit::themeMuted(this));
        painter.setFont(kit::themeFont(this, 12));
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, unavailable);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(*transform_);
    painter.drawImage(fitted(), image_);
}

void FieldSheetPage::mousePressEvent(QMouseEvent* event) { dragFrom_ = event->position(); }

void FieldSheetPage::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The step is measured from the last event, not from the press, so dragFrom_ moves on each
    // time. The translation is multiplied on the right and so applies after the zoom: a 10 pixel
    // drag moves the page 10 pixels at any scale.
    const QPointF step = event->position() - dragFrom_;
    dragFrom_ = event->position();
    *transform_ = *transform_ * QTransform::fromTranslate(step.x(), step.y());
    update();
}

void FieldSheetPage::wheelEvent(QWheelEvent* event)
{
    // The transform holds only uniform scales and translations, so m11 is the zoom factor.
    const double current = transform_->m11();
    const double wanted = std::clamp(current * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1),
                                     FieldSheetPane::minScale, FieldSheetPane::maxScale);
    const QPointF at = event->position();
    // Taken after clamping, so at a limit it is 1 and the page stays put. The product below moves
    // the cursor's point to the origin, scales, and moves it back: with the cursor at x 100 and a
    // factor of 1.1, a point at 200 goes to 210 while the one at 100 stays under the cursor.
    const double factor = wanted / current;
    *transform_ = *transform_ * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(factor, factor)
        * QTransform::fromTranslate(at.x(), at.y());
    update();
}

FieldSheetPane::FieldSheetPane(AppServices& services, QString holeUuid, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , holeUuid_(std::move(holeUuid))
{
    setObjectName(QStringLiteral("field-sheet-pane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(30);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    auto* strip = new QScrollArea;
    strip->setFrameShape(QFrame::NoFrame);
    // Lets the tab strip grow to the full width of the scroll area, where the stretch added in
    // rebuild() keeps the tabs to the left.
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->viewport()->setAutoFillBackground(false);
    tabStrip_ = new QWidget;
    tabStrip_->setAutoFillBackground(false);
    tabs_ = new QHBoxLayout(tabStrip_);
    tabs_->setContentsMargins(0, 0, 0, 0);
    tabs_->setSpacing(2);
    strip->setWidget(tabStrip_);
    // The strip takes all the width the tools leave over and scrolls sideways when its tabs need
    // more.
    row->addWidget(strip, 1);
    zoomOut_ = textButton(QStringLiteral("−"), QStringLiteral("Zoom out"));
    zoomIn_ = textButton(QStringLiteral("+"), QStringLiteral("Zoom in"));
    fit_ = iconButton(QStringLiteral("Fit"));
    makeActive_ = new QPushButton(QStringLiteral("Make active"));
    makeActive_->setFlat(true);
    remove_ = iconButton(QStringLiteral("Remove this page"));
    read_ = new QPushButton(QStringLiteral("Read sheets"));
    read_->setFlat(true);
    add_ = new QPushButton(QStringLiteral("Add scan"));
    add_->setFlat(true);
    spinner_ = new kit::ActivitySpinner(16);
    spinner_->hide();
    for (QWidget* item : std::initializer_list<QWidget*> { zoomOut_, zoomIn_, fit_, makeActive_, remove_, read_, add_, spinner_ })
        row->addWidget(item);
    column->addWidget(bar);
    line_ = new QFrame;
    line_->setFrameShape(QFrame::HLine);
    column->addWidget(line_);
    errorLine_ = new QLabel;
    errorLine_->setObjectName(QStringLiteral("sheet-error"));
    errorLine_->setWordWrap(true);
    errorLine_->setContentsMargins(8, 4, 8, 4);
    errorLine_->hide();
    column->addWidget(errorLine_);
    body_ = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    note_ = new QLabel(noSheet);
    note_->setObjectName(QStringLiteral("sheet-note"));
    note_->setAlignment(Qt::AlignCenter);
    note_->setWordWrap(true);
    note_->setContentsMargins(24, 12, 24, 12);
    bodyColumn->addWidget(note_);
    column->addWidget(body_, 1);

    // The two factors are reciprocals, so one step in and one step out return to the same scale
    // unless a limit was met.
    QObject::connect(zoomIn_, &QToolButton::clicked, this, [this] { zoom(1.25); });
    QObject::connect(zoomOut_, &QToolButton::clicked, this, [this] { zoom(0.8); });
    QObject::connect(fit_, &QToolButton::clicked, this, [this] { fit(); });
    QObject::connect(makeActive_, &QPushButton::clicked, this, [this] { makeActive(); });
    QObject::connect(remove_, &QToolButton::clicked, this, [this] { kit::runDetached(removeShown(), "Removing a page"); });
    // The reading gets its own copy of the hole's uuid and follows the pane only through a
    // QPointer, so it can outlast the pane.
    QObject::connect(read_, &QPushButton::clicked, this, [this] {
        kit::runDetached(readFieldSheets(this, holeUuid_, services_), "Reading field sheets");
    });
    QObject::connect(add_, &QPushButton::clicked, this, [this] { kit::runDetached(addScans(), "Adding scans"); });

    // Started after the widgets are made, because rebuild() touches the tabs, tools, note and
    // body, which must exist should the list be delivered at once.
    stream_ = services_.repository().watchFieldSheets(holeUuid_, [this](const std::vector<FieldSheet>& sheets) {
        sheets_ = sheets;
        loaded_ = true;
        rebuild();
    });
    // Gives the pane its first look without waiting for a delivery; with an empty list that is the
    // note and the add button.
    restyle();
    rebuild();
}

FieldSheetPane::~FieldSheetPane() = default;

// The pane is made before it is put in the window, so its colours are set again once it
// is shown there (the tabs with them).
void FieldSheetPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restyle();
    rebuild();
}

void FieldSheetPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTools();
}

// Beside a grid the pane is narrow: its wide tools then show by their icons, named in their
// tips, so that the page tabs keep the room to be read.
void FieldSheetPane::fitTools()
{
    // At a width of 819 the three buttons show icons only; at 820 their words return.
    const bool narrow = width() < narrowWidth;
    const std::pair<QPushButton*, QString> named[] = { { makeActive_, QStringLiteral("Make active") },
                                                       { read_, QStringLiteral("Read sheets") },
                                                       { add_, QStringLiteral("Add scan") } };
    for (const auto& [button, name] : named) {
        button->setText(narrow ? QString() : name);
        button->setToolTip(name);
    }
}

// The icons are drawn in a fixed ink, so a change of theme needs them made anew. Tabs also take
// their colours when built, which is why showEvent calls rebuild() after this.
void FieldSheetPane::restyle()
{
    const QColor ink = kit::themeInk(this);
    makeActive_->setIcon(kit::flatIcon(kit::icons::fileCheck(), ink));
    fit_->setIcon(kit::flatIcon(kit::icons::arrowsDiagonal(), ink));
    remove_->setIcon(kit::flatIcon(kit::icons::x(), ink));
    read_->setIcon(kit::flatIcon(kit::icons::star(), ink));
    add_->setIcon(kit::flatIcon(kit::icons::plus(), ink));
    line_->setStyleSheet(colourCss(kit::themeLine(this)));
    errorLine_->setStyleSheet(colourCss(kit::themeAt(this).scheme.error));
    note_->setStyleSheet(colourCss(kit::themeMuted(this)));
}

// Falls back to the first sheet when nothing is chosen or the chosen uuid is not in the list, as
// after a removal. The pointer is into sheets_ and is valid only until the next delivery replaces
// that list, so callers copy what they need before waiting.
const FieldSheet* FieldSheetPane::shown() const
{
    if (selected_)
        for (const FieldSheet& sheet : sheets_)
            if (sheet.uuid == *selected_)
                return &sheet;
    return sheets_.empty() ? nullptr : &sheets_.front();
}

void FieldSheetPane::zoom(double factor)
{
    // At scale 7 a step in asks for 8.75 and gets 8. The transform is built from the scale alone,
    // so any pan is dropped and the page's top left returns to its fitted place.
    const double wanted = std::clamp(scale() * factor, minScale, maxScale);
    transform_ = QTransform::fromScale(wanted, wanted);
    if (page_)
        page_->update();
}

void FieldSheetPane::fit()
{
    // The identity is the fitted view, as fitted() already scales the page to the pane's width.
    transform_.reset();
    if (page_)
        page_->update();
}

void FieldSheetPane::select(const QString& uuid)
{
    // The transform is reset before rebuild(), so that a newly made viewer opens fitted rather
    // than at the zoom of the page before it.
    selected_ = uuid;
    transform_.reset();
    rebuild();
}

void FieldSheetPane::rebuild()
{
    // takeAt hands the layout item over, so it is deleted here. The widget is hidden now and
    // deleted later, because rebuild() may be running inside that tab's own mouse release. The
    // trailing stretch has no widget and only its item goes.
    while (QLayoutItem* item = tabs_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const FieldSheet* showing = shown();
    // Numbers are places in the list and are not stored: with the first of three pages removed,
    // the others become Page 1 and Page 2.
    int number = 0;
    for (const FieldSheet& sheet : sheets_) {
        ++number;
        // The callback keeps a copy of the uuid, since a delivery may replace sheets_ while the
        // tab exists.
        tabs_->addWidget(new PageTab(this, QStringLiteral("Page %1").arg(number), isActive(sheet),
                                     showing && showing->uuid == sheet.uuid, sheet.uploaded,
                                     [this, uuid = sheet.uuid] { select(uuid); }));
    }
    tabs_->addStretch();

    const bool page = showing != nullptr;
    for (QWidget* item : std::initializer_list<QWidget*> { zoomOut_, zoomIn_, fit_, remove_ })
        item->setVisible(page);
    // The test of page comes first, as showing is null when there are no sheets.
    makeActive_->setVisible(page && !isActive(*showing));
    read_->setVisible(!sheets_.empty());
    // During an import the read button stays in place but disabled, while the spinner stands in
    // for the add button.
    read_->setEnabled(!busy_);
    add_->setVisible(!busy_);
    add_->setEnabled(!busy_);
    spinner_->setVisible(busy_);
    errorLine_->setVisible(error_.has_value());
    errorLine_->setText(error_.value_or(QString()));

    note_->setVisible(!page);
    // The viewer is kept while the same sheet is shown, so a delivery that changes only flags
    // neither loads the image again nor disturbs the view.
    if (page_ && (!page || page_->uuid() != showing->uuid)) {
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
    }
    if (page && !page_) {
        // The page gets the address of the pane's transform, which lets the buttons and the wheel
        // act on the same zoom.
        page_ = new FieldSheetPage(services_, *showing, &transform_);
        body_->layout()->addWidget(page_);
    }
}

QCoro::Task<> FieldSheetPane::addScans()
{
    // The file dialog runs the event loop: the pane may close while it is open.
    QPointer<FieldSheetPane> self(this);
    const QStringList paths = chooseFilesToOpen(this, QStringLiteral("Scans"),
        { QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
          QStringLiteral("webp") });
    // The list is empty when no file was chosen. self is tested in the same step, before any
    // member is read.
    if (paths.isEmpty() || !self)
        co_return;
    // These references and the hole's uuid are taken while the pane is known to exist; the loop
    // below uses no member, so adding goes on if the pane closes.
    Repository& repository = services_.repository();
    kit::SyncEngine& sync = services_.sync();
    const QString hole = holeUuid_;
    busy_ = true;
    error_.reset();
    rebuild();
    std::optional<QString> first;
    std::optional<QString> failure;
    try {
        // Files and their pages are added one after another, each waiting for the one before, so
        // they are stored in the order given.
        for (const QString& path : paths) {
            const QString name = QFileInfo(path).fileName();
            // Reading and splitting run on a worker, with path and name copied into the lambda. A
            // file that cannot be opened throws, and its error text ends up in the pane's error
            // line.
            auto splitting = onWorker([path, name] {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    throw std::runtime_error(file.errorString().toStdString());
                return sheetPagesFrom(file.readAll(), name);
            });
            const std::vector<PageImage> pages = co_await std::move(splitting);
            for (size_t i = 0; i < pages.size(); ++i) {
                // A three-page log.pdf gives "log.pdf p1" to "log.pdf p3"; a single page keeps the
                // plain file name.
                const QString title = pages.size() == 1 ? name : name + QStringLiteral(" p") + QString::number(i + 1);
                auto adding = repository.addFieldSheet(hole, pages[i].bytes, pages[i].height, title, pages[i].width);
                const QString uuid = co_await std::move(adding);
                if (!first)
                    first = uuid;
            }
        }
    } catch (const std::exception& error) {
        // The first failure ends the whole loop, so later files are not tried, while pages added
        // before it stay stored.
        failure = unreadable + QString::fromUtf8(error.what());
    }
    // Comes before the test of self, so that new pages are sent even when the pane has closed.
    if (!failure)
        sync.scheduleSync();
    if (!self)
        co_return;
    busy_ = false;
    // An error leaves the selection alone; otherwise the first page added is chosen. If the list
    // does not hold that page yet, shown() gives the first sheet until a delivery brings it.
    if (failure)
        error_ = failure;
    else if (first)
        selected_ = first;
    rebuild();
}

QCoro::Task<> FieldSheetPane::removeShown()
{
    const FieldSheet* showing = shown();
    if (!showing)
        co_return;
    QPointer<FieldSheetPane> self(this);
    // Copied before the question is asked: while it is open the list may be replaced or another
    // tab chosen, and the page removed must be the one shown at the click.
    const QString uuid = showing->uuid;
    auto asking = askQuestion(this, QStringLiteral("Remove this page?"),
                              QStringLiteral("It is removed from the hole here and in the office on the next sync. The "
                                             "file on your computer is not touched."),
                              QStringLiteral("Cancel"), QStringLiteral("Remove"));
    const bool remove = co_await std::move(asking);
    if (!remove || !self)
        co_return;
    // Taken before the deletion is awaited, so the sync can still be asked for if the pane closes
    // during it.
    Repository& repository = services_.repository();
    kit::SyncEngine& sync = services_.sync();
    auto deleting = repository.deleteFieldSheet(uuid);
    co_await std::move(deleting);
    sync.scheduleSync();
    if (!self)
        co_return;
    // With no choice left, shown() falls back to the first sheet of the list.
    selected_.reset();
    rebuild();
}

void FieldSheetPane::makeActive()
{
    const FieldSheet* showing = shown();
    if (!showing)
        return;
    // The lambda captures nothing and takes its values as parameters, which are kept in the
    // coroutine's frame. Captures would live in the temporary lambda object, which is gone once
    // this statement ends, while the update may still be waiting.
    kit::runDetached(
        [](Repository& repository, kit::SyncEngine& sync, QString uuid) -> QCoro::Task<> {
            // The pane is not touched here; the button hides when a delivered sheet carries the
            // flag and rebuild() sees it.
            auto updating = repository.updateFieldSheet(uuid, kit::Json { { "is_active", true } });
            co_await std::move(updating);
            sync.scheduleSync();
        }(services_.repository(), services_.sync(), showing->uuid),
        "Making a page active");
}

} // namespace drelk
