#pragma once
// The photos of one hole on screen, over `PhotosPane`: a grid of tiles at most 180 wide,
// 10 apart, 0.85 as wide as high, in the order of the repository's stream, each the
// picture over a one-line caption with "To send" or "Not sent" in its corner until it is
// uploaded; a tap opens the photo's sheet. Without photos, the empty state. "Add a photo"
// (`offer`) asks for the source, and both sources open the file picker; the picked file
// opens as a new photo's sheet.
//
// The tiles are kept by photo across new values of the stream, and a tile's picture is
// read and decoded only once it is painted, so scrolling through many photos decodes
// only those that come on screen.

#include "app/data/rows_on_device.h"
#include "app/field/field_services.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <unordered_map>
#include <vector>

class QLabel;
class QScrollArea;

namespace kit {
class AppButton;
class EmptyState;
class MessageBox;
} // namespace kit

namespace drelk {

class PhotoImage;
class PhotosPane;

// One photo's tile.
class PhotoTileButton : public QAbstractButton {
public:
    PhotoTileButton(Repository& repository, QWidget* parent = nullptr);
    void setTile(const Photo& photo, const QString& caption, const std::optional<QString>& badge);
    const Photo& photo() const { return photo_; }
    QString caption() const { return caption_; }
    // "To send", "Not sent", or empty once uploaded.
    QString badge() const;
    PhotoImage* picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();

    Photo photo_;
    QString caption_;
    PhotoImage* picture_;
    QLabel* badge_;
    QLabel* captionLabel_;
};

class PhotosPaneView : public QWidget {
public:
    PhotosPaneView(FieldServices services, LocationOnDevice hole, QWidget* parent = nullptr);
    ~PhotosPaneView() override;

    // A new row of the hole from the repository's stream.
    void setHole(const LocationOnDevice& hole);
    // "Add a photo": the choice of source, then the file picker and the new photo's
    // sheet. It returns at once.
    void offer();

    PhotosPane& model() const { return *pane_; }
    const std::vector<PhotoTileButton*>& tiles() const { return order_; }
    QScrollArea* scroller() const { return scroll_; }
    kit::EmptyState* emptyState() const { return empty_; }

private:
    void refresh();
    void arrange();
    QCoro::Task<> capture();
    QCoro::Task<> openPhoto(Photo photo);

    FieldServices services_;
    LocationOnDevice hole_;
    std::unique_ptr<PhotosPane> pane_;
    kit::MessageBox* lock_;
    kit::AppButton* add_;
    kit::EmptyState* empty_ = nullptr;
    QScrollArea* scroll_;
    QWidget* grid_;
    std::unordered_map<QString, PhotoTileButton*> tiles_;
    std::vector<PhotoTileButton*> order_;
};

} // namespace drelk
