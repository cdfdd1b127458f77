/*
 * Lets the user walk through folders in a modal sheet and hands back the path of the picture
 * tapped. choosePicture() puts a PickerContent into a layer and waits for the layer's answer.
 * Within the content, show() fills the list for one folder and open() either shows a subfolder or
 * ends the choice. The layer answers only with a number, so the path travels beside it in a string
 * shared by both sides, which must be written before the layer finishes.
 */
#include "app/widgets/log/picture_picker.h"

#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/design_colours.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScroller>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <memory>

namespace drelk {

namespace {

constexpr int thumbSize = 48;

// A small picture of the file, read at about the size shown.
QIcon thumbnailOf(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size comes from the file's header, and setting the scaled size before read() spares a
    // full-size image: 4000 by 3000 is read as 96 by 72. The box is square, so a picture turned by
    // its orientation tag fits as well. Without a known size the file is read at full size.
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(full.scaled(thumbSize * 2, thumbSize * 2, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    // A file that cannot be decoded gets an empty icon and stays in the list, where it can still
    // be chosen.
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

class PickerContent : public QWidget {
public:
    // Builds the bar, the list and the empty notice once; moving between folders only refills them
    // through show().
    PickerContent(kit::ModalLayer& layer, QStringList extensions, QString folder, std::shared_ptr<QString> chosen)
        : QWidget(layer.card()), layer_(layer), extensions_(std::move(extensions)), chosen_(std::move(chosen))
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(8);
        auto* bar = new QHBoxLayout;
        up_ = new QPushButton(QStringLiteral("\u2039 Up"), this);
        up_->setObjectName(QStringLiteral("picker-up"));
        up_->setFlat(true);
        title_ = new QLabel(this);
        title_->setObjectName(QStringLiteral("picker-folder"));
        title_->setAlignment(Qt::AlignCenter);
        title_->setStyleSheet(kit::textStyle(kit::themeInk(&layer), 17, 600));
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("picker-cancel"));
        cancel->setFlat(true);
        const QString link = kit::textStyle(kit::themeAccent(&layer), 16);
        up_->setStyleSheet(QStringLiteral("QPushButton{border:none;") + link + QStringLiteral("}"));
        cancel->setStyleSheet(QStringLiteral("QPushButton{border:none;") + link + QStringLiteral("}"));
        bar->addWidget(up_);
        bar->addWidget(title_, 1);
        bar->addWidget(cancel);
        column->addLayout(bar);
        list_ = new QListWidget(this);
        list_->setObjectName(QStringLiteral("picker-list"));
        list_->setIconSize(QSize(thumbSize, thumbSize));
        list_->setFrameShape(QFrame::NoFrame);
        // Lets Qt measure one row and take its size for the others, which keeps long folders quick
        // to lay out.
        list_->setUniformItemSizes(true);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setTextElideMode(Qt::ElideMiddle);
        list_->setStyleSheet(QStringLiteral("QListWidget{background:transparent;%1}"
                                            "QListWidget::item{padding:6px 4px;border-bottom:1px solid %2;}")
                                 .arg(kit::textStyle(kit::themeInk(&layer), 16),
                                      kit::cssColour(kit::themeLine(&layer))));
        // Lets a drag of the finger, or of the mouse with the left button, scroll the list.
        QScroller::grabGesture(list_->viewport(), QScroller::LeftMouseButtonGesture);
        column->addWidget(list_, 1);
        empty_ = new QLabel(QStringLiteral("No pictures here."), this);
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setStyleSheet(kit::textStyle(kit::themeMuted(&layer), 15));
        column->addWidget(empty_);

        connect(up_, &QPushButton::clicked, this, [this] {
            QDir dir(folder_);
            if (dir.cdUp())
                show(dir.absolutePath());
        });
        connect(cancel, &QPushButton::clicked, this, [this] { layer_.finish(std::nullopt); });
        connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { open(item); });
        show(std::move(folder));
    }

private:
    // Makes folder the current one and rebuilds the list from it. The name hides QWidget::show(),
    // so inside this class a call without an argument does not compile.
    void show(QString folder)
    {
        folder_ = std::move(folder);
        const QDir dir(folder_);
        // The root has no name of its own, so its path is the title, and there is no parent to go
        // up to.
        title_->setText(dir.isRoot() ? folder_ : dir.dirName());
        up_->setEnabled(!dir.isRoot());
        list_->clear();
        const QColor muted = kit::themeMuted(&layer_);
        const QIcon folderIcon(kit::flatIcon(kit::icons::folder(), muted));
        // Folders come first, by name whatever the case; the pictures follow, newest first.
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
            auto* item = new QListWidgetItem(folderIcon, entry.fileName(), list_);
            // Each row carries its full path under UserRole and, in the role after it, whether it
            // is a folder; open() relies on both.
            item->setData(Qt::UserRole, entry.absoluteFilePath());
            item->setData(Qt::UserRole + 1, true);
        }
        QStringList patterns;
        for (const QString& extension : extensions_)
            patterns << QStringLiteral("*.") + extension;
        for (const QFileInfo& entry :
             dir.entryInfoList(patterns, QDir::Files, QDir::Time | QDir::IgnoreCase)) {
            auto* item = new QListWidgetItem(thumbnailOf(entry.absoluteFilePath()), entry.fileName(), list_);
            item->setData(Qt::UserRole, entry.absoluteFilePath());
            item->setData(Qt::UserRole + 1, false);
        }
        // The notice and the list take turns. A folder with subfolders but no pictures still shows
        // the list, so the way down stays open.
        empty_->setVisible(list_->count() == 0);
        list_->setVisible(list_->count() > 0);
    }

    void open(QListWidgetItem* item)
    {
        // Copied out of the item first: show() clears the list, which deletes the item that was
        // tapped.
        const QString path = item->data(Qt::UserRole).toString();
        if (item->data(Qt::UserRole + 1).toBool()) {
            show(path);
            return;
        }
        *chosen_ = path;
        // Only the presence of an answer counts for choosePicture(), not its number; Cancel
        // finishes with none.
        layer_.finish(0);
    }

    kit::ModalLayer& layer_;
    QStringList extensions_;
    // Outlives the layer, which goes once it has finished.
    std::shared_ptr<QString> chosen_;
    QString folder_;
    QPushButton* up_;
    QLabel* title_;
    QListWidget* list_;
    QLabel* empty_;
};

} // namespace

QString picturesFolder()
{
    // The location may be empty or name a folder that does not exist. The empty case is tested
    // first because a QDir of an empty path means the current directory, which would pass as
    // existing.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

QCoro::Task<std::optional<QString>> choosePicture(QWidget* context, QStringList extensions, QString folder)
{
    // Matched in either case: the folder's listing is case sensitive on Linux.
    QStringList both;
    // Each extension goes in as lower and upper case, "jpg" as jpg and JPG. A form already present
    // is left out, since a pattern given twice adds nothing.
    for (const QString& extension : extensions)
        for (const QString& form : {extension.toLower(), extension.toUpper()})
            if (!both.contains(form))
                both << form;
    QPointer<kit::ModalLayer> layer = new kit::ModalLayer(context, kit::ModalLayer::Placement::sheet);
    layer->setObjectName(QString::fromLatin1(picturePickerName));
    layer->setHeightFraction(0.85);
    // Held by this coroutine and by the content, so the path can still be read after the layer and
    // its content are gone.
    auto chosen = std::make_shared<QString>();
    layer->content()->addWidget(new PickerContent(*layer, std::move(both), std::move(folder), chosen));
    layer->place();
    layer->show();
    layer->raise();
    // Focus is given after the layer is shown and raised, so that keys go to the picker and not to
    // the window beneath.
    layer->setFocus(Qt::OtherFocusReason);
    auto answering = layer->answer();
    const std::optional<int> answer = co_await std::move(answering);
    // Cancelling gives no answer; an answer without a path counts as cancelled too.
    if (!answer || chosen->isEmpty())
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace drelk
