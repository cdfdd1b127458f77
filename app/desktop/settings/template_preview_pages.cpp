#include "app/desktop/settings/template_preview.h"

#include "app/sheet_pages/sheet_pages.h"

namespace drelk {

std::vector<PreviewPage> previewPagesOf(const QByteArray& bytes, const QString& fileName)
{
    std::vector<PreviewPage> pages;
    for (SheetPage& page : sheetPagesFrom(bytes, fileName))
        pages.push_back({std::move(page.bytes), page.height, page.width});
    return pages;
}

} // namespace drelk
