#pragma once
// The page of one hole on the phone and tablet layout: its header, its log records of
// every kind, its photos and its strip, reached through a row of groups and a row of the
// tabs inside the current group. While the page is open this device claims the hole; the
// claim goes back after the next sync once the page closes. From 900 wide the strip
// stands at the right of every tab.

#include "app/data/rows_on_device.h"
#include "app/widgets/screen_services.h"
#include "core/src/sync/mutation.h"

#include <QCoroTask>

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;

namespace kit {
class MessageBox;
}

namespace drelk {

class RecordList;
class StripView;

// A fully rounded tab pill: the label, then the count when it is not 0.
class TabPill : public QAbstractButton {
public:
    TabPill(QString key, QString text, bool compact, bool selected, QWidget* parent = nullptr);
    const QString& key() const { return key_; }
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QString key_;
    bool compact_;
    bool selected_;
};

class LocationEditor : public QWidget {
    Q_OBJECT
public:
    LocationEditor(ScreenServices services, QString locationUuid, QWidget* parent = nullptr);
    ~LocationEditor() override;

    // The groups of tabs, in order, and the group of a tab key ("Hole" for none).
    static const std::vector<std::pair<QString, QStringList>>& tabGroups();
    static QString groupOf(const QString& tab);

    const QString& tab() const { return tab_; }
    const std::optional<LocationOnDevice>& hole() const { return hole_; }
    // The add button's label as shown (empty when the button is hidden).
    QAbstractButton* addButton() const;
    const std::vector<TabPill*>& groupPills() const { return groupPills_; }
    const std::vector<TabPill*>& tabPills() const { return tabPills_; }
    // Says why the hole cannot be changed here (locked, held by another device); hidden
    // while it can.
    kit::MessageBox* lockBanner() const { return lockBanner_; }
    // Says that the server did not take the hole, and that this device is offline; each
    // hidden while it is not so.
    kit::MessageBox* refusedBanner() const { return refusedBanner_; }
    kit::MessageBox* offlineBanner() const { return offlineBanner_; }
    // What the page says of a hole whose creation the server refused.
    static QString refusedText(const kit::Mutation& create, const QString& identifier);
    // The view of the current tab, the record list when it is one, and the strip when shown.
    QWidget* tabView() const { return tabView_; }
    RecordList* recordList() const;
    StripView* strip() const { return strip_; }
    const std::optional<QString>& stratum() const { return stratum_; }

    // The label of a tab, and the add button's full label of the current tab.
    QString labelFor(const QString& tab) const;
    QString addLabel() const;

    void selectGroup(const QString& group);
    void selectTab(const QString& tab);
    void selectStratum(const std::optional<QString>& uuid);
    // Adds to the current tab: the sheet of a new record, or a photo.
    void add();

signals:
    // The tab rows and the view under them were built again.
    void rebuilt();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct State;

    bool mayAdd() const;
    bool sidebar() const;
    std::optional<int> countOf(const QString& tab) const;
    const kit::Json& recordsOf(const QString& tab) const;
    void rebuild();
    void rebuildTabs();
    void rebuildBody(bool tabChanged);
    void openRecord(const QString& table, std::optional<kit::Json> existing);
    // Finds the hole's own creation among the changes the server did not take.
    QCoro::Task<> readRefusal();
    void showNotices();

    ScreenServices services_;
    QString locationUuid_;
    std::unique_ptr<State> state_;
    QString tab_ = QStringLiteral("strata");
    std::vector<std::pair<QString, QString>> lastTabs_;
    std::optional<QString> stratum_;
    std::optional<LocationOnDevice> hole_;
    std::optional<Location> claimed_;
    std::optional<kit::Mutation> refusal_;
    bool read_ = false;
    bool sidebarShown_ = false;
    bool shownStale_ = true;

    QWidget* spinner_;
    QWidget* content_;
    QLabel* title_;
    QAbstractButton* add_;
    QWidget* groupRow_;
    QWidget* tabRow_;
    QWidget* tabRowArea_;
    kit::MessageBox* lockBanner_;
    kit::MessageBox* refusedBanner_ = nullptr;
    kit::MessageBox* offlineBanner_ = nullptr;
    QWidget* body_;
    QWidget* line_;
    QStackedWidget* views_;
    QWidget* tabView_ = nullptr;
    QString tabViewKey_;
    StripView* strip_ = nullptr;
    std::vector<RecordList*> lists_;
    std::vector<TabPill*> groupPills_;
    std::vector<TabPill*> tabPills_;
};

} // namespace drelk
