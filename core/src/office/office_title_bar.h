#pragma once
// The thin bar at the top of the office window: the brand mark and the program's name
// with quick buttons on the left, the document title in the middle and the search on the
// right. Below 480 wide the name and title go; below 700 the search box becomes an icon.

#include "core/src/office/office_command.h"

#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace kit {

struct OfficeTitleBarFields {
    QString appName;
    QString documentTitle;
    std::vector<OfficeCommand> quickCommands;
    std::function<void()> onSearch;
    QString searchHint;
    std::vector<QWidget*> trailing; // the bar takes them over
};

class OfficeTitleBar : public QWidget {
public:
    explicit OfficeTitleBar(OfficeTitleBarFields fields, QWidget* parent = nullptr);

    // Builds the bar again with new fields (the quick buttons ask their commands again).
    void setFields(OfficeTitleBarFields fields);

    QLabel* nameLabel() const { return name_; }
    QLabel* titleLabel() const { return title_; }
    QAbstractButton* searchBox() const { return searchBox_; }
    QAbstractButton* searchButton() const { return searchButton_; }
    QWidget* separator() const { return separator_; }
    const std::vector<QAbstractButton*>& quickButtons() const { return quick_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void place();

    OfficeTitleBarFields fields_;
    QWidget* content_ = nullptr;
    QWidget* brand_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* separator_ = nullptr;
    std::vector<QAbstractButton*> quick_;
    QAbstractButton* searchBox_ = nullptr;
    QAbstractButton* searchButton_ = nullptr;
};

} // namespace kit
