#pragma once
// The photos of one hole as the pane shows them: the photo rows in the order the
// repository's stream gives them, one tile each (caption and upload badge), the empty
// state, and the way a picked picture becomes a new photo's sheet.

#include "app/data/rows_on_device.h"
#include "app/field/field_services.h"
#include "core/src/db/subscription.h"

#include <QObject>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace drelk {

class PhotoSheet;

struct PhotoTileView {
    Photo photo;
    QString caption;
    std::optional<QString> badge;
};

class PhotosPane : public QObject {
    Q_OBJECT

public:
    PhotosPane(FieldServices services, LocationOnDevice hole);
    ~PhotosPane() override;

    const std::vector<Photo>& photos() const { return photos_; }
    std::vector<PhotoTileView> tiles() const;
    bool empty() const { return photos_.empty(); }
    // "No photos yet", and a line that says whether photos can be taken here.
    static QString emptyTitle();
    QString emptyText() const;

    // The choice that starts a capture: its title and the two sources.
    static QString offerTitle() { return QStringLiteral("Add a photo"); }
    static QStringList offerChoices() { return {QStringLiteral("Take photo"), QStringLiteral("Choose from library")}; }

    // The sheet of a picked file, prepared for keeping; none when the file does not read
    // as a picture or the pane has gone meanwhile.
    QCoro::Task<std::unique_ptr<PhotoSheet>> capture(QString path);
    // The sheet of a stored photo (a tapped tile).
    std::unique_ptr<PhotoSheet> open(const Photo& photo) const;

    void setHole(LocationOnDevice hole);

signals:
    void changed();

private:
    FieldServices services_;
    LocationOnDevice hole_;
    std::vector<Photo> photos_;
    kit::Subscription watch_;
};

} // namespace drelk
