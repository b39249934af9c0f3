// CCfgIntInt: a selector among leaves, each with its own set command taking up to two numbers.
#pragma once
#include <optional>
#include <vector>

#include "CfgItems/CfgObject.h"

class CCfgLeafItem {
public:
    CCfgLeafItem(const std::string& name, int guid, unsigned int attribute, const std::string& setCommand,
                 unsigned int parameterCount)
        : m_strName(name),
          m_nGUID(guid),
          m_nAttribute(static_cast<int>(attribute)),
          m_strSetCommand(setCommand),
          m_nParameters(static_cast<int>(parameterCount)) {}
    CCfgLeafItem(const CCfgLeafItem&) = default;
    CCfgLeafItem& operator=(const CCfgLeafItem&) = default;

    const std::string& GetName() const { return m_strName; }
    int GetItemGUID() const { return m_nGUID; }
    int GetFenkAttribute() const { return m_nAttribute; }
    const std::string& GetFenkSetCommand() const { return m_strSetCommand; }
    int GetParameterNumber() const { return m_nParameters; }

private:
    std::string m_strName;
    int m_nGUID;
    int m_nAttribute;
    std::string m_strSetCommand;
    int m_nParameters;
};

class CCfgIntInt : public CCfgObject {
public:
    CCfgIntInt(unsigned int definitionId, unsigned int leafStringId, CCfgParent* parent, bool selectFirst);
    CCfgIntInt(int hopId, unsigned int definitionId, unsigned int leafStringId, CCfgParent* parent,
               bool selectFirst);
    ~CCfgIntInt() override;
    const char* GetClassName() const override { return "CCfgIntInt"; }

    int GetLeavesCount() const { return static_cast<int>(m_leaves.size()); }
    // True for the selected leaf; std::invalid_argument for a bad index.
    bool GetLeaf(int index, std::string& name, int& guid, int& attribute) const;
    const CCfgLeafItem* GetLeafAt(int index) const;
    int GetSelectedItemGUID() const { return m_nSelectedGUID; }
    void SetSelectedItemGUID(int guid) {
        m_nSelectedGUID = guid;
        m_nodesOwnAttr.reset();
    }
    // The node's own choice when no leaf has it (the node answered an attribute this unit's list does
    // not know): the node's value, kept with its numbers, never a leaf's; none otherwise.
    std::optional<int> GetNodesOwnAttr() const { return m_nodesOwnAttr; }
    long GetValue1() const { return m_lValue1; }
    long GetValue2() const { return m_lValue2; }
    void SetValue1(long v);
    void SetValue2(long v);
    int GetFenkAttr() const;
    bool SetFenkAttr(int attribute);
    // The selected leaf's set command with its numbers (p1 first when given); out unchanged
    // when there is none.
    void GetFenkWriteCmd(std::string& out, int p1) const;
    static int GetNeededParams(const std::string& text);

    std::string& GetValueAsString(std::string& out) override;
    int SetValueFromString(const std::string& text) override;
    // "Unknown (<attribute>)", with the numbers after it when the node gave any, for the node's own choice.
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
    void ParseSubBranchString(unsigned int leafStringId, bool selectFirst);
    void CleanUpSubBranch();
    const CCfgLeafItem* SelectedLeaf() const;

    int m_nSelectedGUID = -1;
    std::vector<CCfgLeafItem*> m_leaves;
    long m_lValue1 = -1;
    long m_lValue2 = -1;
    int m_nSavedSelectedGUID = -1;
    long m_lSavedValue1 = -1;
    long m_lSavedValue2 = -1;
    std::optional<int> m_nodesOwnAttr;
    std::optional<int> m_savedNodesOwnAttr;
};
