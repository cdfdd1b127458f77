#pragma once
// Paints a fence or site scene through an orbit camera into an image: background, the
// scene's box with easting, northing and RL texts, every triangle from the farthest to
// the nearest (depth tested when asked), hole labels and a north arrow. It also answers
// which triangle lies under a point of the view.

#include "app/log/scene3d/fence_camera.h"
#include "app/log/scene3d/fence_scene.h"
#include "app/log/scene3d/pattern_textures.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace drelk {

struct FenceColours {
    QColor surface; // background, label halo
    QColor ink;     // hole labels, north arrow
    QColor muted;   // box edges and texts
    QColor accent;  // the highlighted hole's label
};

struct ScenePick {
    Vec3 point;
    FenceTriangle triangle;
};

struct SceneHit {
    QString id;
    QString kind;
};

struct FencePainter {
    FenceScene scene;
    FenceCamera camera;
    FenceColours colours;
    std::shared_ptr<PatternTextures> textures; // shared with later painters of the page
    double exaggeration = 1;
    QSet<QString> faded{};
    std::optional<QString> highlight{};
    QSet<QString> pickable{QStringLiteral("panel"), QStringLiteral("stick")};
    QSet<QString> textured{QStringLiteral("panel"), QStringLiteral("stick")};
    // Each pixel shows the nearest opaque triangle, not the last drawn: a column below
    // the ground stays under it whatever the order of their centres.
    bool depthTested = false;

    // Draws into `image` (premultiplied ARGB) whose pixel size is `size` times the pixel
    // scale (1 on screen, 2 for export).
    void paint(QImage& image, QSizeF size) const;
    // An image of `size` at `scale` with the whole frame painted.
    QImage render(QSizeF size, double scale = 1) const;
    // The nearest pickable triangle holding `position`, with the scene point there.
    std::optional<ScenePick> pick(QPointF position, QSizeF size) const;
    std::optional<SceneHit> hit(QPointF position, QSizeF size) const;
};

// A text of the box's near side: top left at `at`, or top right when `right` is set.
struct BoxText {
    QString text;
    QPointF at;
    bool right = false;
};

// "E … / N …" at the four bottom corners that project, and "RL …" at the lower and
// upper corner above (min x, min y) unless the box is flat.
std::vector<BoxText> boxTexts(const FenceScene& scene, const CameraBasis& basis, double exaggeration);

// The view direction of north at the camera's target, or straight up when north does
// not project apart from the target.
QPointF northDirection(const FenceScene& scene, const FenceCamera& camera, const CameraBasis& basis);

// The triangles sorted by the depth of their centres, farthest first.
std::vector<FenceTriangle> backToFront(const std::vector<FenceTriangle>& triangles, const FenceCamera& camera);

} // namespace drelk
