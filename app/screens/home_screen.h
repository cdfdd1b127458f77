#pragma once
// The first destination of the phone and tablet shell: "Investigations", the
// investigations on this device as a large-title page, narrowed to the user's own jobs
// and by a search text; pulling it down runs a sync, a tile opens the investigation.

#include "app/data/rows_on_device.h"
#include "app/widgets/screen_services.h"
#include "core/src/db/subscription.h"
#include "core/src/json_fwd.h"
#include "core/src/office/office_icon_data.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kit {
class ActivitySpinner;
class EmptyState;
class IosTextField;
class LargeTitlePage;
}

namespace drelk {

// Whether an investigation is open to new holes and shows no "Final": its document's
// "is_editable" when that is a flag, else unless its "status" is "final". The home
// screen, the investigation screen and its "+" all ask this.
bool investigationEditable(const kit::Json& document);
// The document's "title" when it is a non-empty text, else its "number", else
// "New investigation".
QString investigationHeading(const kit::Json& document);
// "1 hole", else the count and " holes".
QString holeCountText(qsizetype count);
// The tile's line under the title: number (when it has one), project, holes and the
// changes to send.
QString investigationSubtitle(const InvestigationOnDevice& investigation);

// One tile of an inset grouped list: an optional leading icon, a title with a line under
// it, a trailing text and a chevron; a press runs its action.
class ListTile : public QAbstractButton {
    Q_OBJECT
public:
    ListTile(const QString& title, const QString& subtitle, const QString& trailing, std::function<void()> onTap,
        QWidget* parent = nullptr);
    // The icon at the leading side, muted or in the text colour.
    void setLeading(const kit::IconData& icon, bool muted);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* trailingLabel() const { return trailing_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QSize sizeHint() const override;

private:
    void restyle();

    std::function<void()> onTap_;
    std::optional<kit::IconData> icon_;
    bool muted_ = false;
    QLabel* leading_;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* trailing_;
    QLabel* chevron_;
};

// The rounded group of an inset grouped list, with a line between its tiles.
class InsetGroup : public QWidget {
    Q_OBJECT
public:
    explicit InsetGroup(QWidget* parent = nullptr);
    void add(QWidget* tile);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(ScreenServices services, QWidget* parent = nullptr);

    kit::LargeTitlePage* page() const { return page_; }
    const std::vector<InvestigationOnDevice>& investigations() const { return investigations_; }
    QLineEdit* searchField() const;
    // The segments, shown only when the user has investigations of their own jobs.
    QPushButton* segment(bool mine) const { return mine ? mineSegment_ : allSegment_; }
    // The tiles shown now, in order.
    std::vector<ListTile*> tiles() const;
    // Whether the empty state shows, and its title.
    std::optional<QString> emptyTitle() const;
    bool waiting() const;

private:
    void show(std::vector<InvestigationOnDevice> investigations);
    void rebuild();
    void filter();
    void open(const QString& uuid);

    ScreenServices services_;
    kit::LargeTitlePage* page_;
    QWidget* segments_;
    QPushButton* mineSegment_;
    QPushButton* allSegment_;
    kit::IosTextField* search_;
    kit::ActivitySpinner* spinner_;
    InsetGroup* group_ = nullptr;
    QWidget* body_;
    QVBoxLayout* bodyColumn_;
    kit::EmptyState* empty_ = nullptr;
    QString emptyTitle_;
    // One tile for each investigation, in order.
    std::vector<ListTile*> tiles_;
    bool arrived_ = false;
    std::vector<InvestigationOnDevice> investigations_;
    bool mine_ = true;
    kit::Subscription watch_;
};

} // namespace drelk
