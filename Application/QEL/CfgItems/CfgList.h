// CCfgList: a choice among named entries, each with the attribute the node uses for it.
#pragma once
#include <optional>
#include <vector>

#include "CfgItems/CfgObject.h"

class CCfgListItem {
public:
    CCfgListItem(const std::string& name, int guid, unsigned int attribute)
        : m_strName(name), m_nGUID(guid), m_nAttribute(static_cast<int>(attribute)) {}
    CCfgListItem(const CCfgListItem&) = default;
    CCfgListItem& operator=(const CCfgListItem&) = default;

    const std::string& GetName() const { return m_strName; }
    int GetItemGUID() const { return m_nGUID; }
    int GetFenkAttribute() const { return m_nAttribute; }

private:
    std::string m_strName;
    int m_nGUID;
    int m_nAttribute;
};

class CCfgList : public CCfgObject {
public:
    CCfgList(unsigned int definitionId, unsigned int listStringId, CCfgParent* parent, bool selectFirst);
    CCfgList(int hopId, unsigned int definitionId, unsigned int listStringId, CCfgParent* parent,
             bool selectFirst);
    ~CCfgList() override;
    const char* GetClassName() const override { return "CCfgList"; }

    int GetListItemCount() const { return static_cast<int>(m_items.size()); }
    // True when that entry is the selected one; std::invalid_argument for a bad index.
    bool GetListItem(int index, std::string& name, int& guid) const;
    const CCfgListItem* GetListItemAt(int index) const;
    int GetSelectedItemGUID() const { return m_nSelectedGUID; }
    void SetSelectedItemGUID(int guid) {
        m_nSelectedGUID = guid;
        m_nodesOwnAttr.reset();
    }
    // The node's own attribute when no entry has it (the node answered one this list does not know):
    // the node's value, never an entry's; none otherwise.
    std::optional<int> GetNodesOwnAttr() const { return m_nodesOwnAttr; }
    // A node file's send writes the node's own attribute the file holds, the number as the node gave
    // it: set by that send for its walk only, as a plain write leaves a node's own value alone.
    void SetWritesNodesOwn(bool on) { m_bWritesNodesOwn = on; }
    // Attribute of the selected entry; -1 when nothing (or nothing in the list) is selected.
    int GetFenkAttr() const;
    bool SetFenkAttr(int attribute);
    bool TranslateItemGUIDToFenkAttr(int& attribute, int guid) const;
    bool TranslateFenkAttrToString(int attribute, std::string& name) const;

    // "not defined" when nothing is selected, "Unknown (<attribute>)" for the node's own, else the
    // selected GUID.
    std::string& GetValueAsString(std::string& out) override;
    // A GUID, a number found in an entry's name, an entry's name, or "Unknown (<attribute>)". A number
    // that matches nothing leaves nothing selected; in the node's answer it is the node's own.
    int SetValueFromString(const std::string& text) override;
    // The selected entry's name, or "Unknown (<attribute>)" for the node's own.
    std::string& PrintValue(std::string& out) override;
    long TakeReadAnswer(long result, const char* buffer, int answerLength, const COvraFenkCSError& error) override;
    void Save() override;
    void Restore() override;
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
    long GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                 unsigned int p2) override;

protected:
    void ParsePrivatePart(const std::string& definition, unsigned int firstField) override;
    // Reads the entries; a string without its "!" ends where the string ends.
    void ParseListString(unsigned int listStringId, bool selectFirst);
    void CleanUpList();

    int m_nSelectedGUID = -1;
    std::vector<CCfgListItem*> m_items;
    int m_nSavedSelectedGUID = -1;
    std::optional<int> m_nodesOwnAttr;
    std::optional<int> m_savedNodesOwnAttr;
    bool m_bTakingAnswer = false;
    bool m_bWritesNodesOwn = false;
};

// Splits a list or leaf string at its separator (its first character).
std::vector<std::string> CfgSplitTuples(const std::string& text);
