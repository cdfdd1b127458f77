#pragma once
// The sheet of one photo on screen, over `PhotoSheet`: the picture in a box of its
// orientation (the new picture's bytes, or the stored photo's large rendition), then the
// rows (the server's refusal, kind, orientation, depth range, tray number, caption,
// whether it goes into the report) and Save, Cancel and Delete (Delete asks first in an
// alert with the destructive action marked). A failed write says so in its message box
// and gives Save back. A sheet of a hole that is locked or held by another device shows
// why and its rows read-only, without Save or Delete.

#include <QCoroTask>
#include <QWidget>
#include <memory>

namespace drelk {

class FieldRowsView;
class PhotoImage;
class PhotoSheet;
class Repository;
class SheetActions;

class PhotoSheetView : public QWidget {
public:
    PhotoSheetView(std::unique_ptr<PhotoSheet> sheet, Repository& repository, QWidget* parent = nullptr);
    ~PhotoSheetView() override;

    // Shows the sheet as a dialog or a bottom sheet, titled by the model; completes when
    // it closes.
    static QCoro::Task<> open(QWidget* context, std::unique_ptr<PhotoSheet> sheet, Repository& repository);

    PhotoSheet& model() const { return *sheet_; }
    PhotoImage* picture() const { return picture_; }
    FieldRowsView* fields() const { return fields_; }
    SheetActions* actions() const { return actions_; }
    bool readOnly() const { return readOnly_; }

private:
    void refresh();
    void fitPicture();
    QCoro::Task<> askDelete();

    std::unique_ptr<PhotoSheet> sheet_;
    bool readOnly_;
    PhotoImage* picture_;
    QWidget* frame_ = nullptr;
    FieldRowsView* fields_;
    SheetActions* actions_;
};

} // namespace drelk
