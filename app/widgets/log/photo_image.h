#pragma once
// The picture of a photo row in its box with rounded corners: the bytes kept on this
// device when there are any, else the server's rendition (the large one when asked for
// and known), fetched from the server-given address (https only, bounded, no token). A
// photo without either shows a plain box in the line colour, a picture that cannot be
// fetched or decoded the same box with a broken-image mark.
//
// Nothing is read or decoded until the box is first painted, so a grid decodes only the
// tiles on screen; decoding runs on a worker at the box's size. While a changed photo
// loads, the old picture stays on screen.

#include "app/db/app_tables.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QWidget>
#include <optional>

namespace drelk {

class Repository;

class PhotoImage : public QWidget {
public:
    // `cover` fills the box and cuts what is over; `contain` shows the whole picture.
    enum class Fit { cover, contain };
    enum class State { loading, picture, plain, broken };

    PhotoImage(Repository& repository, Fit fit, bool large, QWidget* parent = nullptr);
    ~PhotoImage() override;

    // A stored photo row; a row of another photo, or one whose renditions changed while
    // no picture shows, loads again.
    void setPhoto(const Photo& photo);
    // The bytes of a picture not stored yet.
    void setBytes(const QByteArray& bytes);
    void setRadius(int radius);

    State state() const { return state_; }
    // Whether the picture was asked for (the box has been painted).
    bool started() const { return !pending_; }
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restart();
    QCoro::Task<> load(int generation);

    Repository& repository_;
    Fit fit_;
    bool large_;
    int radius_ = 10;
    std::optional<Photo> photo_;
    QByteArray bytes_;
    bool pending_ = false;
    int generation_ = 0;
    QImage image_;
    State state_ = State::loading;
};

} // namespace drelk
