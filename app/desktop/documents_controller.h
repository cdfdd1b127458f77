#pragma once
// The open tabs of the desktop window in order, the active one, at most one preview tab
// (the one that the next document shown replaces) and what the project tree has chosen
// without opening a tab. Every change is told through `changed`.

#include "app/desktop/desktop_document.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

// The tree's choice: at most the hole, or the investigation and the project, are set.
struct TreeChoice {
    std::optional<QString> hole{};
    std::optional<QString> log{};
    std::optional<QString> project{};

    bool operator==(const TreeChoice&) const = default;
};

class DocumentsController : public QObject {
    Q_OBJECT
public:
    using Exists = std::function<bool(const DesktopDocument&)>;

    explicit DocumentsController(QObject* parent = nullptr);

    const std::vector<DesktopDocument>& open() const { return tabs_; }
    // The index of the active tab, -1 when none.
    int active() const { return active_; }
    std::optional<DesktopDocument> activeDocument() const;
    const std::optional<DesktopDocument>& preview() const { return preview_; }
    const TreeChoice& choice() const { return choice_; }

    // Makes the document the active tab. A new document takes the preview's place, or
    // opens right after the active tab when there is none; it is the preview unless kept.
    void show(const DesktopDocument& document, bool keep = false);
    // Asks the active document's page to take the keyboard focus, now or, for a page
    // still waiting for its data, once it is built.
    void focusActive() { emit focusWanted(); }
    // Makes the preview a kept tab; any other document is left as it is.
    void keep(const DesktopDocument& document);
    bool isPreview(const DesktopDocument& document) const;
    // Records the tree's choice; a hole clears the investigation and the project.
    void choose(std::optional<QString> hole, std::optional<QString> log = {}, std::optional<QString> project = {});
    // Activates a tab within the list that is not already active.
    void activate(int index);
    // Activates the next (or previous) tab, cycling; nothing with fewer than two tabs.
    void next(bool backwards = false);
    // Closes the tab; the tab that moves into its place becomes active.
    void close(const DesktopDocument& document);
    // Closes, one by one, every tab of the hole.
    void closeLocation(const QString& locationUuid);
    // The hole the window is on: the chosen hole; none when an investigation or project
    // is chosen; else the active document's hole.
    std::optional<QString> activeLocation() const;

    // Puts stored tabs back before the open ones: entries that parse, that `exists`
    // accepts and that are not open. Anything but a map is ignored.
    void restore(const kit::Json& stored, const Exists& exists);
    // {"tabs": [...], "active": index or -1, "preview": index or null}.
    kit::Json toJson() const;

signals:
    void changed();
    void focusWanted();

private:
    int indexOf(const DesktopDocument& document) const;
    void clearChoice() { choice_ = {}; }

    std::vector<DesktopDocument> tabs_;
    int active_ = -1;
    std::optional<DesktopDocument> preview_;
    TreeChoice choice_;
};

} // namespace drelk
