/*
 * Turns the model's configuration into one flat list of headings and items, and renders that list
 * as a table, print lines and pages. Build starts with Begin for an empty container, then lets the
 * enumerator call back into AddHeading and AddItem, first for the node's own units and then for
 * the far ends. The readers take structure from order alone: an item belongs to the nearest
 * heading before it. Entries keep a pointer to the enumerator, so it stays alive after Build until
 * the next Begin or the destructor.
 */
#include "report/RpvReport.h"

#include <algorithm>
#include <new>

#include "CfgItems/CfgObject.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/NeQuery.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "base/TableExport.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFem.h"
#include "shell/progress/PrgsCfgActor.h"

// A level outside 1 to 3 becomes 3, so 0 or 7 gives the finest report.
CRpvReport::CRpvReport(CRPVCore* core, CQel* model, int level)
    : m_pCore(core), m_pModel(model), m_nLevel(level < 1 || level > 3 ? 3 : level) {}

CRpvReport::~CRpvReport() {
    if (m_pModel && m_pEnum) m_pModel->DestroyNeEnum(m_pEnum);
    ReleaseContainer();
}

// The heading positions are dropped with the container because they index into it. An index of -1
// means none is held, so a second call leaves the core alone.
void CRpvReport::ReleaseContainer() {
    // Nothing reads a container once its report is rebuilt or closed.
    if (m_pCore && m_nContainer >= 0) m_pCore->RemoveContainer(m_nContainer);
    m_nContainer = -1;
    m_pContainer = nullptr;
    m_headings.clear();
}

long CRpvReport::Begin() {
    if (m_pModel && m_pEnum) m_pModel->DestroyNeEnum(m_pEnum);
    m_pEnum = nullptr;
    ReleaseContainer();
    // Failing here leaves m_pContainer null, which makes AddHeading and AddItem refuse entries and
    // the readers return empty results.
    if (!m_pCore) return QEL_E_FAIL;
    return m_pCore->AddContainer(m_nContainer, m_pContainer);
}

long CRpvReport::Build(CPrgsCfgActor* actor) {
    if (const long r = Begin(); r < 0) return r;
    // No model counts as success: the report exists and is empty.
    if (!m_pModel) return 0;
    if (const long r = m_pModel->CreateNeEnum(m_pEnum); r < 0 || !m_pEnum) {
        m_pEnum = nullptr;
        return r < 0 ? r : QEL_E_FAIL;
    }
    // The actor is set only while the node's own units are enumerated. It is cleared before
    // AddFarEnds, so far items enter the report without being queued for reading.
    m_pActor = actor;
    m_bNodeValues = actor && actor->m_pLink;
    int count = 0;
    // The pointer is converted to CRpvBuildTarget before it becomes a number, since that is the
    // type the callback takes it for.
    const long r = m_pEnum->QueryValues(
        count, EnumNodeCallback,
        static_cast<long>(reinterpret_cast<std::intptr_t>(static_cast<CRpvBuildTarget*>(this))), m_nLevel);
    // The far ends show what the model read of them when it built them, the rest "Not read": reading
    // every far item through the hop would be slow, and a far unit refuses items its kind lacks.
    m_pActor = nullptr;
    // A failed node pass skips the far ends; entries added up to then stay in the container.
    const long far = r < 0 ? r : AddFarEnds();
    return r < 0 ? r : far;
}

long CRpvReport::AddFarEnds() {
    CQelNe* ne = m_pModel ? m_pModel->GetNodePtr() : nullptr;
    auto* fem = ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
    // A front end of another kind has no far ends to list, which is not an error.
    if (!fem) return 0;
    std::vector<CQelFarNode*> nodes;
    fem->GetFarNodes(nodes);
    // Sorting by hop number puts the far ends in hop order, whatever order GetFarNodes gives.
    std::sort(nodes.begin(), nodes.end(),
              [](CQelFarNode* a, CQelFarNode* b) { return a && b && a->GetHopId() < b->GetHopId(); });
    const long user = static_cast<long>(reinterpret_cast<std::intptr_t>(static_cast<CRpvBuildTarget*>(this)));
    for (CQelFarNode* node : nodes) {
        if (!node) continue;
        m_headingPrefix = "Far end, hop " + std::to_string(node->GetHopId()) + ": ";
        // Far items are read through their own unit numbers; the items wrap their commands.
        // The far node, its indoor units, their plug-ins, then the hop's far radios.
        CQelPtrDoublet<CQelFarFe> ius, radios;
        node->GetIndoorUnit(ius);
        if (CQelFarHop* hop = node->GetHop()) hop->GetFarRadio(radios);
        // Slots for units that are not fitted may be null here; the loop below passes over them.
        std::vector<CQelFe*> units{node, ius.a, ius.b};
        for (int i = 0; i < 6; ++i) units.push_back(node->GetPluginUnit(i));
        units.insert(units.end(), {radios.a, radios.b});
        for (CQelFe* u : units) {
            if (!u) continue;
            const long r = m_pEnum->QueryUnitValues(u, u->GetFeNumber(), EnumNodeCallback, user, m_nLevel);
            if (r < 0) {
                m_headingPrefix.clear();
                return r;
            }
        }
    }
    // The prefix must be empty on each way out. Begin does not reset it, so a leftover would
    // appear in the node's own headings at the next Build.
    m_headingPrefix.clear();
    return 0;
}

int CRpvReport::AddHeading(long handle) {
    if (!m_pContainer) return 0;
    RpvPosition pos = 0;
    auto group = std::make_unique<CRPVCoreGroup>(m_pEnum, handle);
    group->m_prefix = m_headingPrefix;
    if (m_pContainer->AddEntry(pos, std::move(group)) < 0) return 0;
    // Running out of memory here becomes a 0, which stops the enumeration, instead of an exception
    // passing through the enumerator.
    try {
        m_headings.push_back(pos);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Returns 0 to stop the enumeration and 1 to go on. A secret item returns 1 before it reaches the
// container or the actor, so only that item is skipped and the report does not queue it for
// reading.
int CRpvReport::AddItem(long handle, unsigned fe, unsigned sb, unsigned fault) {
    if (!m_pContainer) return 0;
    CCfgObject* item = nullptr;
    if (CQelNeQuery::QueryVICfgObjectPtr(item, handle) < 0 || !item) return 0;
    // Passwords, communities and keys stay out of the report, its prints and its exports.
    if (item->IsSecretValue()) return 1;
    RpvPosition pos = 0;
    auto entry = std::make_unique<CRPVCoreItem>(m_pEnum, handle);
    entry->m_bNodeValues = m_bNodeValues;
    if (m_pContainer->AddEntry(pos, std::move(entry)) < 0) return 0;
    if (!m_pActor) return 1;
    return m_pActor->AddCfgObject(item, static_cast<int>(fe), static_cast<int>(sb), static_cast<int>(fault)) >= 0
               ? 1
               : 0;
}

// Walks on from the heading until the next heading or the end of the container. Two headings in a
// row give an empty list.
std::vector<RpvPosition> CRpvReport::ItemsOf(RpvPosition heading) const {
    std::vector<RpvPosition> items;
    if (!m_pContainer) return items;
    RpvPosition pos = heading;
    CRPVCoreIBase* entry = nullptr;
    while (m_pContainer->GetNext(entry, pos) >= 0) {
        int isHeading = 0;
        if (entry->IsHeading(isHeading) < 0 || isHeading) break;
        items.push_back(pos);
    }
    return items;
}

std::string CRpvReport::Export(const std::string& extension) const {
    const base::TableExport table(extension);
    std::string out = table.row({"Location", "Name", "Value"});
    if (!m_pContainer) return out;
    // Carries the title of the latest heading down to the rows of its items.
    std::string location;
    CRPVCoreIBase* entry = nullptr;
    RpvPosition pos = 0;
    for (long r = m_pContainer->GetFirst(entry, pos); r >= 0; r = m_pContainer->GetNext(entry, pos)) {
        int isHeading = 0;
        std::string title;
        if (entry->IsHeading(isHeading) < 0 || entry->GetTitle(title) < 0) continue;
        if (isHeading) {
            location = title;
            continue;
        }
        std::string value;
        // The cast relies on IsHeading: an entry that answers 0 is a CRPVCoreItem.
        static_cast<CRPVCoreItem*>(entry)->GetValue(value);
        out += table.joined({table.field(location, true), table.field(title, true), table.field(value)});
    }
    return out;
}

// Splits one item over as many lines as its value needs. With a 12-character prefix and a
// 10-character value the whole is 23 long; if 18 fit, the first line takes 5 value characters and
// the rest follow after a TAB on the next line.
void CRpvReport::WrapPrintLine(std::vector<std::string>& lines, const std::string& prefix, const std::string& value,
                               const LineFit& fit) {
    const std::string whole = prefix + "\t" + value;
    const std::size_t n = fit(whole);
    if (n >= whole.size()) {
        lines.push_back(whole);
        return;
    }
    std::string rest = value;
    // The prefix and its TAB take prefix.size() + 1 characters, so only a larger n leaves room for
    // part of the value.
    if (n > prefix.size() + 1) {
        lines.push_back(whole.substr(0, n));
        rest = value.substr(n - prefix.size() - 1);
    } else {
        // The name leaves no room: the value starts on the next line rather than being lost.
        lines.push_back(prefix);
    }
    while (!rest.empty()) {
        const std::size_t skip = rest.find_first_not_of(' ');
        if (skip == std::string::npos) break;
        rest.erase(0, skip);
        const std::string next = "\t" + rest;
        const std::size_t m = std::min(fit(next), next.size());
        if (m < 2) break;  // not even one value character fits at the value column
        lines.push_back(next.substr(0, m));
        // One of the m characters is the added TAB, so m - 1 leave the value. As m is at least 2,
        // each pass shortens it and the loop ends.
        rest.erase(0, m - 1);
    }
}

std::vector<std::string> CRpvReport::BuildPrintText(const LineFit& fit) const {
    std::vector<std::string> lines;
    if (!m_pContainer) return lines;
    CRPVCoreIBase* entry = nullptr;
    RpvPosition pos = 0;
    for (long r = m_pContainer->GetFirst(entry, pos); r >= 0; r = m_pContainer->GetNext(entry, pos)) {
        int isHeading = 0;
        std::string title;
        if (entry->IsHeading(isHeading) < 0 || entry->GetTitle(title) < 0) continue;
        if (isHeading) {
            // Headings are not measured or wrapped; each takes exactly one print line.
            lines.push_back("\x01" + title);
            continue;
        }
        std::string value;
        static_cast<CRPVCoreItem*>(entry)->GetValue(value);
        WrapPrintLine(lines, std::string(8, ' ') + title, value, fit);
    }
    return lines;
}

// With 95 lines and 40 to a page the pages are 0 to 39, 40 to 79 and a last one of 15 lines. No
// lines give no pages.
std::vector<CRpvPage> CRpvReport::Paginate(int lineCount, int linesPerPage) {
    std::vector<CRpvPage> pages;
    if (linesPerPage < 1) return pages;
    for (int first = 0; first < lineCount; first += linesPerPage)
        pages.push_back({first, std::min(linesPerPage, lineCount - first)});
    return pages;
}
