// One configuration report: fills its container from the model, and gives the rows to show, the
// exported table and the print lines with their pages.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "report/RpvCore.h"

class CQel;
class CPrgsCfgActor;

struct CRpvPage {
    int m_nFirstLine = 0;
    int m_nLineCount = 0;
};

class CRpvReport : public CRpvBuildTarget {
public:
    // core: where the entries live (borrowed); level 1 units, 2 and sub-blocks, 3 and faults.
    CRpvReport(CRPVCore* core, CQel* model, int level);
    ~CRpvReport() override;
    CRpvReport(const CRpvReport&) = delete;
    CRpvReport& operator=(const CRpvReport&) = delete;

    // A new container filled by the model's enumerator; every item goes to actor (may be null) so it
    // can be read from the node. Secrets are left out of the report.
    long Build(CPrgsCfgActor* actor);
    // A fresh, empty container (Build starts with it; tests fill it by hand).
    long Begin();
    // Items show only what the node gave ("Not read" for the rest): set by Build when the actor
    // reads from a node; a node file's report shows the file's values.
    void SetNodeValues(bool node) { m_bNodeValues = node; }
    bool HoldsNodeValues() const { return m_bNodeValues; }

    int AddHeading(long handle) override;
    int AddItem(long handle, unsigned fe, unsigned sb, unsigned fault) override;

    CRPVCoreContainer* GetContainer() const { return m_pContainer; }
    int GetLevel() const { return m_nLevel; }
    // Positions of the headings, in order (the rows of a freshly built window).
    const std::vector<RpvPosition>& Headings() const { return m_headings; }
    // The positions of the items under a heading, up to the next heading.
    std::vector<RpvPosition> ItemsOf(RpvPosition heading) const;

    // The whole report as an exported table (every item, whatever is folded): "Location", "Name",
    // "Value"; TAB for "txt", comma (RFC 4180 quoting) otherwise.
    std::string Export(const std::string& extension) const;

    // How many characters of text fit on one print line (tabs expanded, word breaks).
    using LineFit = std::function<std::size_t(const std::string& text)>;
    // Print lines: a heading starts with 0x01; an item is 8 blanks and its name, TAB, its value,
    // with continuation lines (TAB, rest of the value) where the value does not fit.
    std::vector<std::string> BuildPrintText(const LineFit& fit) const;
    static void WrapPrintLine(std::vector<std::string>& lines, const std::string& prefix, const std::string& value,
                              const LineFit& fit);
    // Pages of at most linesPerPage lines; empty (an error) when linesPerPage < 1.
    static std::vector<CRpvPage> Paginate(int lineCount, int linesPerPage);

private:
    // The far ends the equipment picture shows, after the node's own units.
    long AddFarEnds();
    void ReleaseContainer();

    CRPVCore* m_pCore;
    CQel* m_pModel;
    int m_nLevel;
    int m_nContainer = -1;
    CRPVCoreContainer* m_pContainer = nullptr;
    CQelNeQuery* m_pEnum = nullptr;
    CPrgsCfgActor* m_pActor = nullptr;
    // Put before the headings being added (the far ends' hop).
    std::string m_headingPrefix;
    bool m_bNodeValues = false;
    std::vector<RpvPosition> m_headings;
};
