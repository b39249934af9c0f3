// The configuration report's store: containers of headings and items in the order the model's
// enumerator reports them, and the enumeration callback that fills one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/app/CoreSeams.h"

class CQelNeQuery;
class CTeskApp;

// A place in a container: 1 for the first entry, 0 for none. It names its entry for the container's life.
using RpvPosition = std::size_t;

class CRPVCoreIBase {
public:
    CRPVCoreIBase(CQelNeQuery* enumerator, long handle) : m_pEnum(enumerator), m_handle(handle) {}
    virtual ~CRPVCoreIBase() = default;

    virtual long GetTitle(std::string& out) = 0;
    virtual long GetGuid(std::string& out) = 0;
    virtual long IsHeading(int& heading) = 0;
    // A heading's title; an item's TAB, name, TAB, value.
    virtual long GetLine(std::string& out) = 0;

    RpvPosition m_position = 0;
    std::uint16_t m_flags = 0;  // bit 0: expanded in the report window

protected:
    CQelNeQuery* m_pEnum;
    long m_handle;
};

class CRPVCoreGroup : public CRPVCoreIBase {
public:
    using CRPVCoreIBase::CRPVCoreIBase;
    long GetTitle(std::string& out) override;
    long GetGuid(std::string& out) override;
    long IsHeading(int& heading) override {
        heading = 1;
        return 0;
    }
    long GetLine(std::string& out) override { return GetTitle(out); }
    void ToggleExpanded() { m_flags ^= 1u; }
    bool IsExpanded() const { return (m_flags & 1u) != 0; }
    // Put before the object's name in the title (a far end's heading names its hop).
    std::string m_prefix;
};

class CRPVCoreItem : public CRPVCoreIBase {
public:
    using CRPVCoreIBase::CRPVCoreIBase;
    long GetTitle(std::string& out) override;
    long GetGuid(std::string& out) override;
    long IsHeading(int& heading) override {
        heading = 0;
        return 0;
    }
    long GetLine(std::string& out) override;
    // The item's value; "-" when it has none, kRpvNotRead when the node never gave it.
    long GetValue(std::string& out);
    // The report shows the node's values: a value the node did not give is not shown as one.
    bool m_bNodeValues = false;
};

// The value shown, printed and exported for an item without a value from the node.
inline constexpr const char kRpvNotRead[] = "Not read";

class CRPVCoreContainer {
public:
    long AddEntry(RpvPosition& position, std::unique_ptr<CRPVCoreIBase> entry);
    CRPVCoreIBase* GetAt(RpvPosition position) const;
    long GetFirst(CRPVCoreIBase*& entry, RpvPosition& position) const;
    long GetNext(CRPVCoreIBase*& entry, RpvPosition& position) const;
    void RemoveAll();
    std::size_t GetCount() const { return m_entries.size(); }

private:
    std::vector<std::unique_ptr<CRPVCoreIBase>> m_entries;
};

class CRPVCore : public tesk::ShellCore {
public:
    long AddContainer(int& index, CRPVCoreContainer*& container);
    // Frees a container that its window no longer reads; its index is not given out again.
    void RemoveContainer(int index);
    CRPVCoreContainer* GetContainer(int index) const;
    std::size_t GetContainerCount() const;

private:
    std::vector<std::unique_ptr<CRPVCoreContainer>> m_containers;
};

// What the enumeration callback fills: the report window, or a test's recorder.
class CRpvBuildTarget {
public:
    virtual ~CRpvBuildTarget() = default;
    virtual int AddHeading(long handle) = 0;
    virtual int AddItem(long handle, unsigned fe, unsigned sb, unsigned fault) = 0;
};

// The callback for CQelNeQuery::QueryValues; user is a CRpvBuildTarget*. Nonzero goes on.
int EnumNodeCallback(int kind, int ordinal, long handle, unsigned fe, unsigned sb, unsigned fault, long user);

namespace tesk {
// Makes the application's report core and window kind 5.
void installReportWindow();
}  // namespace tesk
