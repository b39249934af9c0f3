// Address binders: an address box and an address combo box whose entries the page fills.
#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <cstdint>
#include <string>

#include "ui/CfgCtrl.h"
class CCfgUInt;

// Dotted address "a.b.c.d", blanks around the parts allowed, each part 0 to 255. With
// blankPartsAreZero a blank part (or a blank text) reads as 0, as the fields of an address
// control do. Anything else is refused.
bool CfgCtrlParseAddress(const std::string& text, std::uint32_t& address, bool blankPartsAreZero);

// The box shows the address dotted; only digits and dots can be typed.
class CfgCtrlIP : public CCfgCtrl {
public:
    CfgCtrlIP() = default;
    ~CfgCtrlIP() override;
    CfgCtrlIP(const CfgCtrlIP&) = delete;
    CfgCtrlIP& operator=(const CfgCtrlIP&) = delete;

    void VerifyClass(CCfgObject*) override {}
    bool DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) override;
    bool SaveCtrlData() override;
    bool IsDirty() override;

    std::uint32_t GetPending() const { return m_value; }
    QLineEdit* GetWindow() const { return m_edit.data(); }

protected:
    bool HoldsUnsentEdit() override;
    bool ShowNotReadValue(bool notRead) override;
    bool HoldsNotReadValue() override;

private:
    CCfgUInt* Item() const;
    void Show(CCfgUInt* item);

    QPointer<QLineEdit> m_edit;
    QPointer<QObject> m_filter;
    std::uint32_t m_value = 0;
};

// The page fills the entries (ResetContent, AddString); the entry equal to the item's address
// is selected. On save the combo's text must be a whole dotted address. An item the node never gave
// shows empty with the not-read text, selects no entry and stores nothing.
class CCfgCtrlIPCombo : public CCfgCtrl {
public:
    void VerifyClass(CCfgObject*) override {}
    bool DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) override;
    bool SaveCtrlData() override;
    bool IsDirty() override;

    virtual int GetSelectedItemGUID() { return 0; }
    virtual int SetCurSel(int index);
    // The index of the entry now selected when it equals the pending text, else -1 (entry 0
    // is then selected).
    virtual int AddString(const std::string& text);
    virtual void ResetContent();
    // After the entries are added: the node's own address, when the box still holds it and no entry
    // has it, is kept as an entry of its own rather than replaced by the first. notListed: the entries
    // are not the node's whole list (why, as a not-read line); it closes the list as a line that
    // cannot be chosen.
    void EndFill(const std::string& notListed);
    void AdjustHeight(QWidget* parent, int visible);

    const std::string& GetPending() const { return m_text; }
    QComboBox* GetWindow() const { return m_combo.data(); }

protected:
    // The text the combo shows now, not the pending one of its last fill.
    bool HoldsUnsentEdit() override;
    bool ShowNotReadValue(bool notRead) override;
    bool HoldsNotReadValue() override;

private:
    CCfgUInt* Item() const;
    // The item's address as the node gave it; empty when it never did.
    std::string NodeText() const;

    QPointer<QComboBox> m_combo;
    std::string m_text;
    bool m_firstReset = true;
};
