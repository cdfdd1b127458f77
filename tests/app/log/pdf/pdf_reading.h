#pragma once
// Reading written PDFs back in tests: poppler for pages, text and fonts; libqpdf for
// the objects and the operators of the content streams.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <memory>
#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <vector>

inline std::unique_ptr<Poppler::Document> popplerOf(const QByteArray& bytes)
{
    return Poppler::Document::loadFromData(bytes);
}

// Every operator of a page, with its operands before it ("0.5 w", "[ 3 2 ] 0 d"),
// including those of the form XObjects it draws.
inline std::vector<std::string> operatorsOf(QPDFPageObjectHelper page)
{
    struct Collector : QPDFObjectHandle::ParserCallbacks {
        std::vector<std::string> found;
        std::string operands;
        void handleObject(QPDFObjectHandle object) override
        {
            if (object.isOperator()) {
                found.push_back(operands + object.getOperatorValue());
                operands.clear();
            } else {
                operands += object.unparse() + " ";
            }
        }
        void handleEOF() override {}
    } collector;
    page.parsePageContents(&collector);
    page.forEachFormXObject(true, [&](QPDFObjectHandle& form, QPDFObjectHandle&, const std::string&) {
        form.parseAsContents(&collector);
    });
    return collector.found;
}

// The last operator word of a token ("0.5 w" gives "w").
inline std::string operatorName(const std::string& token)
{
    const size_t space = token.rfind(' ');
    return space == std::string::npos ? token : token.substr(space + 1);
}

inline void keepArtefact(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(DRELK_ARTEFACTS);
    QFile file(QString(DRELK_ARTEFACTS) + "/" + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}
