#pragma once
// The backstage: the full-window page over the ribbon and documents, with a rail of pages
// in a darkened accent on the left and the chosen page on the right (heading, optional
// subtitle and body, and a grid of command tiles). Its pages are made from the commands
// of the "Project" tab, one per group, merged with the host's own pages.

#include "core/src/office/office_command.h"

#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace kit {

struct BackstagePage {
    QString title;
    IconData icon;
    std::vector<OfficeCommand> commands;
    std::optional<QString> subtitle = std::nullopt;
    // The body between heading and tiles, made for the page area it goes into.
    std::function<QWidget*(QWidget* parent)> builder = nullptr;
};

// The backstage's pages in their fixed order: Info, New, Open, Save, Import, Export,
// Share, Print, Options, Account, then any other name in first-seen order.
std::vector<BackstagePage> backstagePages(const std::vector<OfficeCommand>& commands,
    const std::vector<BackstagePage>& pages);

class OfficeBackstage : public QWidget {
    Q_OBJECT
public:
    // The backstage takes over the footer.
    OfficeBackstage(QString title, std::vector<BackstagePage> pages, std::function<void()> onClose, QWidget* footer,
        QWidget* parent = nullptr);

    // New pages (the selected index stays as it is).
    void setPages(std::vector<BackstagePage> pages);
    void select(int index);
    int selected() const { return selected_; }
    // The index of the page shown: the selected one, clamped to the last; -1 without pages.
    int shownPage() const;

    QWidget* rail() const { return rail_; }
    QWidget* pageArea() const { return page_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();

    QString title_;
    std::vector<BackstagePage> pages_;
    std::function<void()> onClose_;
    int selected_ = 0;
    QWidget* rail_;
    QVBoxLayout* items_;
    QWidget* page_;
};

} // namespace kit
