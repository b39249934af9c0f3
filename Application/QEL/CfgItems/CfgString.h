// CCfgString: a text node parameter (names, notes, communities, command carriers).
#pragma once
#include "CfgItems/CfgObject.h"

class CCfgString : public CCfgObject {
public:
    CCfgString(unsigned int definitionId, CCfgParent* parent);
    CCfgString(int hopId, unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgString"; }

    // CR LF shown as two blanks; the node's empty marker (backslash n) as empty.
    std::string& GetValueAsString(std::string& out) override;
    int SetValueFromString(const std::string& text) override;
    // The value as a node file keeps it, which SetValueFromString takes back unchanged: the text
    // as it is, line breaks included (a file value is counted, not ended by a line break).
    virtual std::string FileText() { return m_strValue; }
    void Save() override;
    void Restore() override;
    bool IsExceptionHandlingEnabled() override { return true; }
    long TakeReadAnswer(long result, const char* buffer, int answerLength, const COvraFenkCSError& error) override;
    // Refuses a value with NUL or a lone CR or LF (QEL_E_CFG_INVALID_TEXT, nothing sent).
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
    // A secret value is shown masked.
    long GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                 unsigned int p2) override;
    virtual const std::string& AsString();
    virtual const char* AsCharPtr();

    void SetString(const std::string& text) {
        m_strValue = text;
        m_bValueUnknown = false;
    }
    const std::string& operator=(const std::string& text);
    const std::string& GetValue() const { return m_strValue; }
    int GetMinLen() const { return m_nMinLen; }
    int GetMaxLen() const { return m_nMaxLen; }

    // Text for the node: CR LF as two line feeds, empty as backslash n.
    static std::string ToNodeText(const std::string& value);
    // Text from the node: pairs of line feeds as CR LF, backslash n as empty.
    static std::string FromNodeText(const std::string& answer);

protected:
    void ParsePrivatePart(const std::string& definition, unsigned int firstField) override;
    // The value as it may appear in a failure text or log.
    std::string ShownValue() const;

    std::string m_strValue;
    int m_nMinLen = 0;
    int m_nMaxLen = 0;
    std::string m_strSavedValue;
};

// CCfgHexString: a six-byte hardware address; the node's form is six decimals.
class CCfgHexString : public CCfgString {
public:
    CCfgHexString(unsigned int definitionId, CCfgParent* parent);
    CCfgHexString(int hopId, unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgHexString"; }
    using CCfgString::operator=;

    std::string& GetValueAsString(std::string& out) override;
    int SetValueFromString(const std::string& text) override;
    // The hex pairs, which SetValueFromString reads.
    std::string FileText() override {
        std::string out;
        return GetValueAsString(out);
    }
    const std::string& AsString() override;
    const char* AsCharPtr() override;

protected:
    std::string m_strDisplay;
};

// CCfgMultiLineString: a long text sent as a data block behind its command.
class CCfgMultiLineString : public CCfgString {
public:
    CCfgMultiLineString(unsigned int definitionId, CCfgParent* parent);
    CCfgMultiLineString(int hopId, unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgMultiLineString"; }
    using CCfgString::operator=;
    // A text that doesn't fit the work buffer behind the command is refused (QEL_E_FAIL).
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
};

// CCfgProtocolString: a sub-block name read with a data-link request.
class CCfgProtocolString : public CCfgString {
public:
    CCfgProtocolString(unsigned int definitionId, CCfgParent* parent);
    CCfgProtocolString(int hopId, unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgProtocolString"; }
    using CCfgString::operator=;
    void GetFenkReadCmd(std::string& out) override;
    // p1: the sub-block number.
    bool HasSplitRead() const override { return false; }
    long ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                          unsigned int p2) override;
};

// CCfgReleaseName: the release name of a unit's active software bank.
class CCfgReleaseName : public CCfgString {
public:
    CCfgReleaseName(unsigned int definitionId, CCfgParent* parent);
    CCfgReleaseName(int hopId, unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgReleaseName"; }
    using CCfgString::operator=;
    bool HasSplitRead() const override { return false; }
    long ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                          unsigned int p2) override;
    // Sends nothing: the name only comes from the node.
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;

protected:
    long GetBankID(COvraCore* link, unsigned int unit, int& bankId);
    long GetReleaseName(COvraCore* link, unsigned int unit, int bankId, std::string& name);
};

// CCfgAuthenticationData: a secret that is never written empty and never shown in clear.
class CCfgAuthenticationData : public CCfgString {
public:
    CCfgAuthenticationData(unsigned int definitionId, CCfgParent* parent);
    CCfgAuthenticationData(int hopId, unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgAuthenticationData"; }
    using CCfgString::operator=;
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
};
