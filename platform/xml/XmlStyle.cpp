/*
 * Runs a stylesheet over an XML text in memory and returns the serialised result, with unique_ptr
 * deleters freeing the library's objects on the way out. The two inputs are treated differently: a
 * stylesheet that does not parse ends the call with no result, while such a document is replaced
 * by an empty one and still transformed.
 */
#include "xml/XmlStyle.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>
#include <mutex>

namespace xmlx {

namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct StyleFree {
    void operator()(xsltStylesheet* s) const { xsltFreeStylesheet(s); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;
using StylePtr = std::unique_ptr<xsltStylesheet, StyleFree>;

// Parse errors are answers here, not console noise.
void quiet(void*, const char*, ...) {}

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, quiet);
        xsltSetGenericErrorFunc(nullptr, quiet);
    });
}

// Null means the text is empty or did not parse. XML_PARSE_NONET keeps the parser from fetching
// anything over the network.
DocPtr parse(const std::string& text) {
    if (text.empty()) return nullptr;
    return DocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// A document with nothing in it, the stand-in for a text that did not parse.
DocPtr emptyDocument() {
    return DocPtr(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
}

}  // namespace

bool isWellFormed(const std::string& text) {
    initOnce();
    return parse(text) != nullptr;
}

std::optional<std::string> applyStylesheet(const std::string& document, const std::string& stylesheet) {
    initOnce();
    DocPtr styleDoc = parse(stylesheet);
    if (!styleDoc) return std::nullopt;
    // The stylesheet takes the document over, also when it fails.
    StylePtr style(xsltParseStylesheetDoc(styleDoc.get()));
    if (!style) return std::nullopt;
    // Given up only after success: from here on freeing the stylesheet frees the document too, and
    // two owners would free it twice. On the failed return above, styleDoc still frees it.
    styleDoc.release();
    DocPtr input = parse(document);
    if (!input) input = emptyDocument();
    if (!input) return std::nullopt;
    DocPtr output(xsltApplyStylesheet(style.get(), input.get(), nullptr));
    if (!output) return std::nullopt;
    xmlChar* bytes = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&bytes, &length, output.get(), style.get()) != 0) return std::nullopt;
    std::string text;
    // A null buffer after a successful save gives an empty string, not a failure.
    if (bytes) {
        text.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        xmlFree(bytes);
    }
    return text;
}

}  // namespace xmlx
