#pragma once
// The drawn sheets of the template editor's preview: each page image fitted to the
// width, with a soft shadow, 12 apart, as tall as they need.

#include <QImage>
#include <QWidget>
#include <vector>

namespace drelk {

class PageImages : public QWidget {
    Q_OBJECT
public:
    explicit PageImages(QWidget* parent = nullptr);
    void setImages(std::vector<QImage> images);
    int count() const { return int(images_.size()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QImage> images_;
};

} // namespace drelk
