#pragma once
// The pages of the desktop window by document kind, the panes around them (project tree,
// bottom panel, hole strip pane) and the quick page preview of a hole. The document area and the workspace take every page from here;
// each area of the program adds its own to `builtPages` (workspace_pages.cpp). A
// kind without a page shows an empty state saying the page is not in this build yet.

#include "app/desktop/desktop_document.h"
#include "app/desktop/workspace/project_actions.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>

class QWidget;

namespace kit {
class DeviceStore;
}

namespace drelk {

class AppServices;
class DesktopLayout;
class DocumentsController;
class GridHandles;
class PageRegistry;
class RecordGrid;
struct LocationOnDevice;

// The record grid view of the active table document: the view sets itself here while it
// is shown, so that the workspace's commands (paste, delete rows, ...) reach it.
struct GridKey {
    QPointer<RecordGrid> grid;
};

// What the workspace hands every page.
struct WorkspaceContext {
    AppServices& services;
    // The device store of the preferences: column preferences, layout, view settings.
    kit::DeviceStore& store;
    DocumentsController& documents;
    DesktopLayout& layout;
    GridHandles& grids;
    const ProjectActions& projectActions;
    GridKey& gridKey;
    // Closes a document the way its tab's close button does (asking for held rows).
    std::function<void(const DesktopDocument&)> closeDocument;
    // The registry the page came from, for pages made of other pages.
    const PageRegistry& pages;
};

// What one page is built for.
struct PageRequest {
    const DesktopDocument& document;
    // The hole of a hole document (details, table, photos, dcp, page, visualLog) as the
    // device holds it at this moment; null for other kinds. A hole page is built only
    // while its hole is on the device, and again when the hole row changes (unless the
    // page is a `HoleView`).
    const LocationOnDevice* hole = nullptr;
    // For kind visualLog inside the log sheet document: what to show, given the error's
    // text, when the sheets fail to draw before any was drawn. Empty: no fallback.
    std::function<QWidget*(const QString& error)> fallback{};
};

// A hole page that follows a changed hole row itself instead of being built again.
class HoleView {
public:
    virtual ~HoleView() = default;
    virtual void setHole(const LocationOnDevice& hole) = 0;
};

// The actions the project tree runs, in the workspace's terms.
struct TreeActions {
    std::function<void(const QString& investigationUuid, const QString& locationType)> newHole;
    std::function<void(const ProjectOnDevice& project)> newLog;
    std::function<void(const QString& projectUuid)> openProject;
    std::function<void(const ProjectOnDevice& project)> archiveProject;
    std::function<void(const ProjectOnDevice& project)> newSection;
    std::function<void(const ProjectOnDevice& project)> newFence;
    // The tree sets its search box here; a command moves the keyboard focus to it.
    QPointer<QWidget>* searchBox = nullptr;
};

using PageFactory = std::function<QWidget*(const WorkspaceContext& context, const PageRequest& request)>;
using TreeFactory = std::function<QWidget*(const WorkspaceContext& context, const TreeActions& actions)>;
// The bottom panel or the hole strip pane.
using PaneFactory = std::function<QWidget*(const WorkspaceContext& context)>;
// The quick, clickable page preview of the hole of that uuid.
using PreviewFactory = std::function<QWidget*(const WorkspaceContext& context, const QString& holeUuid)>;

class PageRegistry {
public:
    static inline const QString missingTitle = QStringLiteral("Not in this build yet");
    static inline const QString missingMessage = QStringLiteral("This page is not in this build yet.");

    // A later entry of a kind replaces the earlier one.
    void add(DocumentKind kind, PageFactory factory);
    void setTree(TreeFactory factory) { tree_ = std::move(factory); }
    void setPagePreview(PreviewFactory factory) { preview_ = std::move(factory); }
    void setBottomPanel(PaneFactory factory) { bottom_ = std::move(factory); }
    void setLogPane(PaneFactory factory) { log_ = std::move(factory); }

    bool has(DocumentKind kind) const { return pages_.contains(kind); }
    bool hasTree() const { return static_cast<bool>(tree_); }
    bool hasPagePreview() const { return static_cast<bool>(preview_); }

    // The registered page, or the empty state of a page not in this build. Never null.
    QWidget* page(const WorkspaceContext& context, const PageRequest& request) const;
    QWidget* tree(const WorkspaceContext& context, const TreeActions& actions) const;
    QWidget* pagePreview(const WorkspaceContext& context, const QString& holeUuid) const;
    QWidget* bottomPanel(const WorkspaceContext& context) const;
    QWidget* logPane(const WorkspaceContext& context) const;

    // The empty state shown in place of a page that is not registered.
    static QWidget* missing();

private:
    std::unordered_map<DocumentKind, PageFactory> pages_;
    TreeFactory tree_;
    PreviewFactory preview_;
    PaneFactory bottom_;
    PaneFactory log_;
};

// The registry of every page of this build (workspace_pages.cpp).
PageRegistry builtPages();

} // namespace drelk
