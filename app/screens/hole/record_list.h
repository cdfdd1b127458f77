#pragma once
// The records of one kind of one hole as a tappable inset list, each row the kind's
// summary of the record (two lines at most), "Unsent" while the record is changed on this
// device and on its way to the server, "Needs review" while its change waits in the sync
// review, and a chevron; the selected record tinted.
// Only the rows on screen are painted, so a hole of thousands of records lists at once.
// Without records it shows "No strata yet" and how to add one, or, for a hole locked or
// held by another device, that nothing has been logged.

#include "app/data/rows_on_device.h"
#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace drelk {

class PullToRefresh;
class RecordKind;
class Reference;

struct RecordListInput {
    const RecordKind* kind = nullptr;
    LocationOnDevice hole;
    // The records of the kind, in the order shown.
    kit::Json records = kit::Json::array();
    std::shared_ptr<const Reference> reference{};
    std::optional<QString> selected{};
    std::function<void(const kit::Json& record)> onOpen{};
    // Run by pulling the list down past its top (a sync); none: no pull to refresh.
    std::function<QCoro::Task<>()> onRefresh{};
};

class RecordList : public QScrollArea {
public:
    static constexpr const char* unsent = "Unsent";
    static constexpr const char* needsReview = "Needs review";

    struct Row {
        QString uuid;
        QString title;
        // "Unsent", "Needs review", or empty.
        QString mark;
        bool selected = false;
        int top = 0;
        int height = 0;
    };

    explicit RecordList(RecordListInput input, QWidget* parent = nullptr);
    ~RecordList() override;

    const std::vector<Row>& rows() const { return rows_; }
    // The widget the rows are painted on, and a row's rectangle on it.
    QWidget* canvas() const;
    QRect rowRect(int index) const;
    // The empty state's title and text; empty while there are records.
    QString emptyTitle() const { return emptyTitle_; }
    QString emptyText() const { return emptyText_; }
    // Pull to refresh, when the input gives a refresh.
    PullToRefresh* pull() const { return pull_; }

    static QString emptyTitleOf(const RecordKind& kind);
    static QString emptyTextOf(const RecordKind& kind, const LocationOnDevice& hole);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The whole pane in the page colour, below the last row too.
    void paintEvent(QPaintEvent* event) override;

private:
    class Canvas;
    void layOut();
    void open(int index);

    RecordListInput input_;
    std::vector<Row> rows_;
    Canvas* canvas_ = nullptr;
    PullToRefresh* pull_ = nullptr;
    int laidOutWidth_ = -1;
    QString emptyTitle_;
    QString emptyText_;
};

} // namespace drelk
