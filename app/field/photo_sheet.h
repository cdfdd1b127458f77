#pragma once
// The sheet that describes one photo of a hole: a new picture before it is kept, or a
// stored photo. It edits a draft of the photo document (kind, orientation, depth range,
// tray number, caption, whether it goes into the report); Save checks it, keeps a new
// picture on this device or writes the changed keys of a stored one, and asks for a
// sync so that the uploader sends it soon.
//
// Depths are kept in the draft as typed and read as numbers only when checked and saved.
// A sheet of a hole that is locked or held by another device refuses Save and Delete.

#include "app/data/rows_on_device.h"
#include "app/field/field_control.h"
#include "app/field/field_services.h"
#include "app/log/log_rules.h"

#include <QByteArray>
#include <QObject>
#include <QCoroTask>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

namespace drelk {

class PhotoSheet : public QObject {
    Q_OBJECT

public:
    // A new picture, with its pixel size when known.
    PhotoSheet(FieldServices services, LocationOnDevice hole, QByteArray bytes, std::optional<int> width,
               std::optional<int> height);
    // A stored photo.
    PhotoSheet(FieldServices services, LocationOnDevice hole, Photo photo);
    ~PhotoSheet() override;

    // "New photo" or "Photo".
    QString title() const;
    const kit::Json& draft() const { return draft_; }
    const Problems& errors() const { return errors_; }
    bool saving() const { return saving_; }
    bool isClosed() const { return closed_; }
    bool canDelete() const { return photo_.has_value(); }
    const LocationOnDevice& hole() const { return hole_; }
    // The stored photo, or none for a new picture, whose bytes are `bytes`.
    const std::optional<Photo>& photo() const { return photo_; }
    const QByteArray& bytes() const { return bytes_; }
    // Width over height of the picture's box: 0.75 for a portrait, else 4:3.
    double aspectRatio() const;

    std::vector<FieldRow> rows();
    QString text(const QString& key);
    void setField(const QString& key, kit::Json value);

    // The messages by key; empty when the photo can be kept.
    Problems validate() const;
    QCoro::Task<> save();
    QString deleteQuestion() const { return QStringLiteral("Delete this photo?"); }
    QString deleteExplanation() const;
    // Deletes the stored photo once the user has answered with Delete.
    QCoro::Task<> remove();
    void close();

signals:
    void changed();
    void closed();

private:
    void rebuild() { emit changed(); }
    bool refuseLocked();
    FieldControl textField(FieldControl::Type type, const QString& label, const QString& key);

    FieldServices services_;
    LocationOnDevice hole_;
    std::optional<Photo> photo_;
    QByteArray bytes_;
    std::optional<int> width_;
    std::optional<int> height_;
    kit::Json draft_;
    std::unordered_map<QString, QString> texts_;
    Problems errors_;
    bool saving_ = false;
    bool closed_ = false;
};

} // namespace drelk
