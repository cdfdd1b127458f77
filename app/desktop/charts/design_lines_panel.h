#pragma once
// The design lines of a project at the right of the charts page: a heading with
// "+ Line", a note, and one entry per stored line (its name; its parameter, axis and
// node count) that opens the line in the design line dialog, with a close icon that
// deletes it at once. Every change writes the project's whole list through the
// repository and asks for a sync; the panel shows the list the projects stream brings.

#include "app/data/rows_on_device.h"
#include "app/log/charts/design_line.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace kit {
class SyncEngine;
}

namespace drelk {

class Repository;

class DesignLinesPanel : public QWidget {
public:
    DesignLinesPanel(Repository& repository, kit::SyncEngine& sync, QWidget* parent = nullptr);

    // Rebuilds the entries from the project's stored lines.
    void setProject(const ProjectOnDevice& project);

    const std::vector<DesignLine>& lines() const { return lines_; }
    QPushButton* addButton() const { return add_; }
    // The entry of the line at `index`, and its close icon.
    QWidget* entry(int index) const;
    QWidget* deleteButton(int index) const;

    // "+ Line": a new line at the end.
    QCoro::Task<> addLine();
    // A tap on an entry: the edited line in place of every line of its uuid.
    QCoro::Task<> editLine(DesignLine line);
    // The close icon: the list without the lines of that uuid.
    QCoro::Task<> deleteLine(QString uuid);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> save(std::vector<DesignLine> lines);
    void showEntries();
    void restyle();

    Repository& repository_;
    kit::SyncEngine& sync_;
    std::optional<QString> projectUuid_;
    std::vector<DesignLine> lines_;
    bool shown_ = false;
    QPushButton* add_;
    QVBoxLayout* entries_;
};

} // namespace drelk
