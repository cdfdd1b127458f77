#pragma once
// The toolbar of the section page: the section's name (click to rename), the tools,
// auto-correlation, the vertical exaggeration, the update of corners whose snapped holes
// moved, undo, redo, fit, and the export as PNG, A3 drawing sheet PDF or DXF. Narrower
// than one row of them, auto-correlation, undo, redo, fit and export fold into one
// "More" menu, as ribbon groups fold, and narrower still the title's rename with them.

#include <QCoroTask>
#include <QWidget>
#include <vector>

class QComboBox;
class QPushButton;
class QToolButton;

namespace drelk {

class SectionPage;

class SectionToolbar : public QWidget {
public:
    static inline const std::vector<double> exaggerations{1, 2, 5, 10, 20};

    explicit SectionToolbar(SectionPage& page, QWidget* parent = nullptr);

    QPushButton* titleButton() const { return title_; }
    QPushButton* toolButton(int index) const { return tools_[index]; }
    QPushButton* correlateButton() const { return correlate_; }
    QComboBox* exaggerationBox() const { return exaggeration_; }
    QPushButton* staleButton() const { return stale_; }
    QToolButton* undoButton() const { return undo_; }
    QToolButton* redoButton() const { return redo_; }
    QPushButton* fitButton() const { return fit_; }
    QPushButton* exportButton() const { return export_; }
    // The menu button of the folded tools; shown only while they are folded.
    QPushButton* moreButton() const { return more_; }
    bool folded() const { return fold_ > 0; }

    void refresh();
    // Moves the stale corners to where their snaps now lie, in one step.
    void updateStale();
    // "png", "pdf" or "dxf".
    QCoro::Task<> exportAs(QString kind);

    // The file stem and section name joined: "<stem> section <name>", made safe.
    QString baseName() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> rename();
    // Folds the tools when one row of them is wider than the toolbar.
    void fold();
    void fillMore();

    SectionPage& page_;
    QPushButton* title_;
    std::vector<QPushButton*> tools_;
    QPushButton* correlate_;
    QComboBox* exaggeration_;
    QPushButton* stale_;
    QToolButton* undo_;
    QToolButton* redo_;
    QPushButton* fit_;
    QPushButton* export_;
    QPushButton* more_;
    // 0: all shown; 1: the actions folded into "More"; 2: the title too.
    int fold_ = 0;
};

} // namespace drelk
