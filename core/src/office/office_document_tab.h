#pragma once
// One tab of the strip over the documents area: a first click selects, a quick second
// click keeps a preview document, a middle press or the close button closes; a preview
// tab is italic with a "Preview" badge. The close button's box keeps its width hidden.

#include "core/src/office/office_icon_data.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace kit {

class Clock;

struct OfficeDocumentTabFields {
    QString title;
    IconData icon;
    bool active = false;
    bool preview = false;
    std::function<void()> onSelect;
    std::function<void()> onClose;
    std::function<void()> onKeep;
};

class OfficeDocumentTab : public QWidget {
public:
    static inline const QString previewTooltip = QStringLiteral(
        "The next document you open replaces this one. Double-click the tab, or edit it, to keep it open.");

    // `clock` tells a second click from a first; it must outlive the tab.
    OfficeDocumentTab(OfficeDocumentTabFields fields, Clock& clock, QWidget* parent = nullptr);

    void setFields(OfficeDocumentTabFields fields);
    const OfficeDocumentTabFields& fields() const { return fields_; }
    bool hovered() const { return hovered_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* badge() const { return badge_; }
    QToolButton* closeButton() const { return close_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void click();
    void restyle();

    OfficeDocumentTabFields fields_;
    Clock& clock_;
    bool hovered_ = false;
    bool pressed_ = false;
    std::optional<QDateTime> lastClick_;
    QWidget* icon_;
    QLabel* title_;
    QLabel* badge_;
    QToolButton* close_;
};

} // namespace kit
