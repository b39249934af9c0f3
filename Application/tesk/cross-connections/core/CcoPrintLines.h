// The lines in which the cross-connection window prints and exports all banks.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/PrintFormLine.h"

class CCCOCore;

class CCcoPF {
public:
    virtual ~CCcoPF() = default;
    // hasModel: connection lines are built only when the application has a node model.
    long Build(CCCOCore& core, bool hasModel = true);
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    long GetLine(int index, CFrmPFLine& line) const;
    void DeleteLines() { m_lines.clear(); }

    // The text of one end point, as the lines show it.
    static std::string EndPointText(const CCCOCore& core, int port, int channel);

private:
    CFrmPFLine& NewLine();
    std::vector<std::unique_ptr<CFrmPFLine>> m_lines;
};
