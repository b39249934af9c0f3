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

// Draws page info.currentPage of the lineCount lines that lineAt gives (false: the line is skipped),
// at most linesPerPage a page and never more than fit above the footer: a smaller page takes fewer
// lines, and info's last page follows.
void PrintNodeLinePage(fw::PrintDC& dc, fw::PrintInfo& info, CQel& model, std::size_t lineCount,
                       const std::function<bool(std::size_t, PrintCells&)>& lineAt, int linesPerPage = 60);

}  // namespace tesk
