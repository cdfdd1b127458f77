#pragma once
// A toolbar of one row. The items stand left to right at their size hints; when the row
// is too narrow, items fold into the panel of a "More" button at the row's end, the
// highest fold rank first and, among equal ranks, the later item first. Folded items
// keep their order in the panel and work there as on the row. An item the owner hides
// takes no room, wherever it stands.

#include <QFrame>
#include <QWidget>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace kit {

class FoldingBar : public QWidget {
public:
    // An item of this rank stays on the row whatever the width.
    static constexpr int neverFolds = -1;

    explicit FoldingBar(QWidget* parent = nullptr, int gap = 8);
    ~FoldingBar() override;

    // Takes the item; items of rank 0 fold before none, so give the ones to keep longest
    // the lowest rank.
    void addItem(QWidget* item, int foldRank = 0);
    void setMargins(int left, int top, int right, int bottom);

    QToolButton* moreButton() const { return more_; }
    // The panel the "More" button opens, and the items folded into it, in row order.
    QFrame* morePanel() const { return panel_; }
    std::vector<QWidget*> foldedItems() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QWidget* widget = nullptr;
        int rank = 0;
        bool wanted = true; // not hidden by the owner
        bool folded = false;
    };

    void refold();
    void place(Item& item, bool folded);
    int rowHeight() const;

    std::vector<Item> items_;
    QToolButton* more_ = nullptr;
    QFrame* panel_ = nullptr;
    QVBoxLayout* panelColumn_ = nullptr;
    int gap_;
    QMargins margins_{10, 6, 10, 6};
    bool moving_ = false;
    bool refolding_ = false;
};

} // namespace kit
