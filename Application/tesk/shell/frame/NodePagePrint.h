// One page of a node's line printout (cross-connections, alarm lists): in twips, the node's header
// texts as five pairs, two empty lines, the page's lines cell by cell, and the footer with the page
// number when the page is high enough.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/Print.h"

class CQel;

namespace tesk {

// (text, x in twips) cells of one printed line.
using PrintCells = std::vector<std::pair<std::string, int>>;

// Draws page info.currentPage: lines (page - 1) * linesPerPage up to page * linesPerPage - 1 of the
// lineCount lines that lineAt gives (false: the line is skipped). Where fewer lines fit above the
// footer, a page takes as many as fit and info's page count grows to match.
void PrintNodeLinePage(fw::PrintDC& dc, fw::PrintInfo& info, CQel& model, std::size_t lineCount,
                       const std::function<bool(std::size_t, PrintCells&)>& lineAt, int linesPerPage = 60);

}  // namespace tesk
