#pragma once
// One investigation's holes on the phone and tablet layout: their type, depth, status and
// claim, each opening the hole editor; "+" adds a borehole or a test pit through the new
// hole sheet while the investigation is open to new holes, and a sync follows the hole.

#include "app/data/rows_on_device.h"
#include "app/widgets/screen_services.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace kit {
class LargeTitlePage;
class PageHeading;
}

namespace drelk {

class ListTile;

// The line under a hole's identifier: its type, its final depth to two decimals in metres
// and its status.
QString holeSubtitle(const LocationOnDevice& hole);
// "Needs review" for a hole whose change the server refused and the sync review holds;
// else "Locked"; else, held here, "Unsent" for a hole not yet sent; else the device that
// holds it, or "Held".
QString holeTrailing(const LocationOnDevice& hole, bool inReview);
// The number of holes, then those waiting in the sync review apart: "2 holes · 1 needs review".
QString holeCountsText(qsizetype holes, qsizetype inReview);

class InvestigationScreen : public QWidget {
    Q_OBJECT
public:
    InvestigationScreen(ScreenServices services, QString investigationUuid, QWidget* parent = nullptr);

    kit::LargeTitlePage* page() const { return page_; }
    // Shown only while the investigation takes new holes.
    QToolButton* addButton() const { return add_; }
    kit::PageHeading* heading() const { return heading_; }
    std::vector<ListTile*> tiles() const { return tiles_; }
    // The empty state's text, when it shows.
    std::optional<QString> emptyText() const;
    // The new hole sheet for the type ("borehole" or "trial_pit"); a sync follows a new hole.
    QCoro::Task<> addHole(QString locationType);

private:
    void build();
    QCoro::Task<> readInvestigation();
    QCoro::Task<> readReview();
    QCoro::Task<> chooseType();

    ScreenServices services_;
    QString uuid_;
    kit::LargeTitlePage* page_;
    QToolButton* add_;
    kit::PageHeading* heading_;
    QWidget* body_;
    QVBoxLayout* bodyColumn_;
    QWidget* shown_ = nullptr;
    std::optional<QString> emptyText_;
    std::vector<ListTile*> tiles_;
    std::optional<Investigation> investigation_;
    std::vector<LocationOnDevice> holes_;
    // The rows whose change waits in the sync review.
    QSet<QString> inReview_;
    kit::Subscription watch_;
    kit::Subscription review_;
};

} // namespace drelk
