/*
 * Arranges form inputs through a layout of its own that puts two to a row, or one if it is wide.
 * The same arrange function measures for the size queries and places for setGeometry, so the
 * height asked for is the height used. The flags in wide_ run parallel to the items by position.
 */
#include "app/desktop/preview/field_grid.h"

#include <QLayout>
#include <QPointer>

namespace drelk {

namespace {

// Places its items in rows: a wide one alone, the others two to a row.
class FieldGridLayout : public QLayout {
public:
    FieldGridLayout(QWidget* parent, std::vector<bool> wide)
        : QLayout(parent)
        , wide_(std::move(wide))
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FieldGridLayout() override
    {
        // A layout owns its items but not the widgets in them, which belong to the parent widget.
        for (QLayoutItem* item : items_)
            delete item;
    }

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override
    {
        // Qt walks a layout's items until it gets null, so an index past the end must give null.
        return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* item = items_[size_t(index)];
        items_.erase(items_.begin() + index);
        // The flag goes with its item; otherwise the later flags would apply to the wrong inputs.
        if (size_t(index) < wide_.size())
            wide_.erase(wide_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // No width is known here, so 648 is assumed, which gives two columns of 318 and the gap of 12.
    QSize sizeHint() const override { return QSize(648, heightForWidth(648)); }
    // The width of 0 lets the grid shrink freely. The height follows the present width once there
    // is one.
    QSize minimumSize() const override { return QSize(0, heightForWidth(geometry().width() > 0 ? geometry().width() : 648)); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    bool isWide(size_t index) const { return index < wide_.size() && wide_[index]; }
    static int heightOf(QLayoutItem* item, int width)
    {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }
    // Lays the items out in `rect` (or only measures); gives the height used.
    int arrange(const QRect& rect, bool place) const
    {
        // Integer division: a width of 301 gives halves of 144 and leaves one pixel free at the
        // right.
        const int half = (rect.width() - FieldGrid::gap) / 2;
        int y = rect.y();
        size_t i = 0;
        while (i < items_.size()) {
            if (i > 0)
                y += FieldGrid::gap;
            // The row is collected with height 0 first, because its height is known only once both
            // items are measured. Inputs of 40 and 64 both get 64.
            std::vector<std::pair<QLayoutItem*, QRect>> row;
            if (isWide(i)) {
                row.push_back({items_[i], QRect(rect.x(), y, rect.width(), 0)});
                ++i;
            } else {
                row.push_back({items_[i], QRect(rect.x(), y, half, 0)});
                ++i;
                // An input followed by a wide one stays alone at half width, so the flags false,
                // true, false make three rows.
                if (i < items_.size() && !isWide(i)) {
                    row.push_back({items_[i], QRect(rect.x() + half + FieldGrid::gap, y, half, 0)});
                    ++i;
                }
            }
            int height = 0;
            for (auto& [item, r] : row)
                height = std::max(height, heightOf(item, r.width()));
            if (place)
                for (auto& [item, r] : row)
                    item->setGeometry(QRect(r.topLeft(), QSize(r.width(), height)));
            y += height;
        }
        // Rows of 40 and 64 give 40 + 12 + 64 = 116; a grid without items gives 0.
        return y - rect.y();
    }

    std::vector<QLayoutItem*> items_;
    std::vector<bool> wide_;
};

} // namespace

FieldGrid::FieldGrid(std::vector<QWidget*> inputs, std::vector<bool> wide, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new FieldGridLayout(this, std::move(wide));
    // Adding an input to the layout also makes it a child of the grid, which then owns it.
    for (QWidget* input : inputs)
        layout->addWidget(input);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace drelk
