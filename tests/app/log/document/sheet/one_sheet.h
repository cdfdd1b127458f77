#pragma once
// One sheet of a hole's plan on a fresh page of its own document, for the tests of the
// sheet page's parts.

#include "app/log/document/sheet/sheet_page.h"
#include "app/log/pdf/pdf_document.h"

#include <nlohmann/json.hpp>

namespace drelk_testing {

struct OneSheet {
    explicit OneSheet(kit::Json hole, int sheetIndex = 0,
                      drelk::LogTemplatePtr logTemplate = drelk::LogTemplate::as1726(),
                      kit::Json project = kit::Json::object(), kit::Json reference = kit::Json::object())
        : snapshot(std::move(hole), {}, std::move(project), kit::Json::object(), std::move(reference),
                   std::move(logTemplate)),
          page(document.addPage(snapshot.logTemplate->page.width, snapshot.logTemplate->page.height), snapshot,
               snapshot.plan().sheets().at(size_t(sheetIndex)), nullptr)
    {
    }
    drelk::LogSnapshot snapshot;
    drelk::PdfDocument document;
    drelk::SheetPage page;
};

} // namespace drelk_testing
