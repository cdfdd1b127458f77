#pragma once
// One 48 × 48 image per ground pattern code, made on first use and kept for a page.

#include <QHash>
#include <QImage>
#include <QString>
#include <memory>

namespace drelk {

class Reference;

class PatternTextures {
public:
    static constexpr int tile = 48;

    // `reference` may be null: every code is then drawn as an unknown one.
    explicit PatternTextures(std::shared_ptr<const Reference> reference) : reference_(std::move(reference)) {}

    // The tile of a code: the pattern's hatch over its default colour, without border.
    const QImage& of(const QString& legend);
    void dispose() { images_.clear(); }
    int count() const { return static_cast<int>(images_.size()); }

private:
    std::shared_ptr<const Reference> reference_;
    QHash<QString, QImage> images_;
};

} // namespace drelk
