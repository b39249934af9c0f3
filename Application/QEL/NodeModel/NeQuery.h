// Walks the model of a network element and reports its objects and items to a callback.
#pragma once
#include <string>

class CCfgObject;
class CQelFe;
class CQelNe;

// (kind 0 object / 1 item, unit ordinal from 1, object, fe, sb, fault, user) → 0 stops the walk.
using QelEnumCallback = int (*)(int kind, int ordinal, long object, unsigned fe, unsigned sb, unsigned fault,
                                long user);

class CQelNeQuery {
public:
    CQelNeQuery() = default;
    explicit CQelNeQuery(CQelNe* ne) : m_ne(ne) {}
    virtual ~CQelNeQuery() = default;
    long SetNodePtr(CQelNe* ne) {
        m_ne = ne;
        return 0;
    }

    long QueryValues(int& count, QelEnumCallback callback, long user, int depth);
    // One unit that is not in the network element's tree (a far unit), reported as the walk reports
    // a unit, without its children; fe is the number it is reported with.
    long QueryUnitValues(CQelFe* unit, unsigned fe, QelEnumCallback callback, long user, int depth);

    static long QueryVGTitle(std::string& out, long object);
    static long QueryVGGuid(std::string& out, long object);
    static long QueryVITitle(std::string& out, long item);
    static long QueryVIValue(std::string& out, long item);
    static long QueryVICfgObjectPtr(CCfgObject*& out, long item);
    static long QueryVIGuid(std::string& out, long) {
        out.clear();
        return 0;
    }

private:
    long Walk(CQelFe* unit);
    // The unit itself, its items, sub-blocks and faults to the depth; not its children.
    void Report(CQelFe* unit, unsigned fe);
    bool ReportItems(class CQelVg* object, unsigned fe, unsigned sb, unsigned fault);

    CQelNe* m_ne = nullptr;
    QelEnumCallback m_callback = nullptr;
    long m_user = 0;
    int m_depth = 1;
    int m_goOn = 1;
    int m_ordinal = 0;
};
