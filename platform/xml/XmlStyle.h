// Stylesheet transformation of an XML text (libxml2 and libxslt), the platform's parser and XSL
// processor for the libraries that render reports.
#pragma once
#include <optional>
#include <string>

namespace xmlx {

// Applies stylesheet to document and returns the serialised output. A document or stylesheet that is
// not well formed transforms as an empty document or stylesheet would; nothing comes back only when
// the processor itself fails (no usable stylesheet, a failing transformation).
std::optional<std::string> applyStylesheet(const std::string& document, const std::string& stylesheet);

// True when text parses as a well-formed XML document.
bool isWellFormed(const std::string& text);

}  // namespace xmlx
