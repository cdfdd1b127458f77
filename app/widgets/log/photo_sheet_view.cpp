/*
 * Shows a photo above its form rows and buttons, and runs saving and deleting through the model it
 * owns. The model's change signal refreshes the rows, the save button and the picture's ratio; its
 * closed signal closes the sheet around the view. Opening builds the view, hands it to the sheet
 * and waits on the showing. When the view goes, the signals are cut before the model is closed.
 */
#include "app/widgets/log/photo_sheet_view.h"

#include "app/field/hole_access.h"
#include "app/field/photo_sheet.h"
#include "app/widgets/log/form_widgets.h"
#include "app/widgets/log/photo_image.h"
#include "app/widgets/log/sheet_presentation.h"
#include "core/src/ui/alert_dialog.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"

#include <QPointer>
#include <QVBoxLayout>

namespace drelk {

namespace {

// The picture's box is never taller than this, so that the rows stay in sight.
constexpr int pictureHeight = 320;

// Holds the picture centred in the box of its ratio, as wide as the form allows and no
// wider, without holding the form wider itself.
class PictureFrame : public QWidget {
public:
    PictureFrame(PhotoImage* picture, QWidget* parent)
        : QWidget(parent)
        , picture_(picture)
    {
        picture_->setParent(this);
        // The width hint is ignored, so the picture never holds the form wide; the height is the
        // one that `fit` sets.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setRatio(double ratio)
    {
        ratio_ = ratio;
        fit();
    }
    // Limits the height first, then derives the width from it. At a width of 800 and a ratio of
    // 4:3, 600 high is cut to 320, and the picture becomes 426 wide, starting at x = 187. The
    // ratio must be above zero, since the width is divided by it.
    void fit()
    {
        const int available = std::max(120, width());
        const int high = std::min(pictureHeight, int(available / ratio_));
        // Set only when it differs: a new height can bring another resize event, which runs `fit`
        // again.
        if (height() != high)
            setFixedHeight(high);
        const int wide = std::min(available, int(high * ratio_));
        picture_->setGeometry((width() - wide) / 2, 0, wide, high);
    }
    QSize sizeHint() const override { return {int(pictureHeight * ratio_), pictureHeight}; }

protected:
    void resizeEvent(QResizeEvent*) override { fit(); }

private:
    PhotoImage* picture_;
    double ratio_ = 4.0 / 3.0;
};

} // namespace

PhotoSheetView::PhotoSheetView(std::unique_ptr<PhotoSheet> sheet, Repository& repository, QWidget* parent)
    : QWidget(parent)
    , sheet_(std::move(sheet))
    , readOnly_(holeLockMessage(sheet_->hole()).has_value())
    , picture_(new PhotoImage(repository, PhotoImage::Fit::cover, true, this))
    , fields_(new FieldRowsView(this))
{
    setObjectName(QStringLiteral("photo-form"));
    // A stored photo is loaded through the repository; a new one has no row yet and shows the
    // bytes the model holds.
    if (sheet_->photo())
        picture_->setPhoto(*sheet_->photo());
    else
        picture_->setBytes(sheet_->bytes());
    picture_->setRadius(12);
    auto* column = kit::column(this, 12);
    frame_ = new PictureFrame(picture_, this);
    column->addWidget(frame_);
    column->addWidget(fields_);
    column->addSpacing(8);
    // An empty callback leaves its button out. A locked hole so gets neither Save nor Delete, and
    // a photo that cannot be deleted gets Save alone.
    std::function<void()> onSave;
    std::function<void()> onDelete;
    if (!readOnly_) {
        onSave = [this] { kit::runDetached(sheet_->save(), "photo save"); };
        if (sheet_->canDelete())
            onDelete = [this] { kit::runDetached(askDelete(), "photo delete"); };
    }
    actions_ = new SheetActions(std::move(onSave), std::move(onDelete), this);
    column->addWidget(actions_);
    column->addStretch();
    connect(sheet_.get(), &PhotoSheet::changed, this, [this] { refresh(); });
    connect(sheet_.get(), &PhotoSheet::closed, this, [this] { closeSheetOf(this); });
    fitPicture();
    refresh();
}

PhotoSheetView::~PhotoSheetView()
{
    // Disconnect first: closing the model must not reach a view going away.
    sheet_->disconnect(this);
    sheet_->close();
}

void PhotoSheetView::refresh()
{
    std::vector<FieldRow> rows = sheet_->rows();
    // The rows are taken anew on each refresh, so the lock has to be applied each time, before
    // they are shown. Composite rows keep their controls in lines, which need their own pass.
    if (readOnly_)
        for (FieldRow& row : rows) {
            for (FieldControl& control : row.controls)
                control.enabled = false;
            for (FieldLine& line : row.lines)
                for (FieldControl& cell : line.cells)
                    cell.enabled = false;
        }
    fields_->setRows(std::move(rows));
    actions_->setSaving(sheet_->saving());
    fitPicture();
}

void PhotoSheetView::fitPicture()
{
    // The cast holds because the constructor put a PictureFrame there.
    static_cast<PictureFrame*>(frame_)->setRatio(sheet_->aspectRatio());
}

// Deletes only after a yes. The view owns the model, so the model may be reached only once the
// check after the question has shown that the view still lives.
QCoro::Task<> PhotoSheetView::askDelete()
{
    QPointer<PhotoSheetView> self(this);
    auto asking = kit::confirmDestructive(this, sheet_->deleteQuestion(), sheet_->deleteExplanation(),
                                          QStringLiteral("Delete"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    // The model guards itself across its write; the view may close meanwhile.
    QPointer<PhotoSheet> model(sheet_.get());
    auto removing = model->remove();
    co_await std::move(removing);
}

QCoro::Task<> PhotoSheetView::open(QWidget* context, std::unique_ptr<PhotoSheet> sheet, Repository& repository)
{
    // Read before the sheet is moved into the view, which leaves the pointer here empty.
    const QString title = sheet->title();
    auto* view = new PhotoSheetView(std::move(sheet), repository);
    auto showing = showRecordSheet(context, view, title);
    co_await std::move(showing);
}

} // namespace drelk
