// Small dialogs that edit one item outside a page: the name of an interface or sub-block, and one
// threshold of a performance block. OK validates and stores into the item; the page's sheet sends it.
#pragma once
#include <string>

#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Dialog.h"

class QSpinBox;
class CCfgInt;
class CCfgUInt;

class CChangeNameDlg : public fw::Dialog {
public:
    static constexpr int kDialogId = 147;
    static constexpr int kNumber = 110;
    static constexpr int kType = 111;
    static constexpr int kName = 112;

    CChangeNameDlg(int unit, int sb, const std::string& unitType, QWidget* parent = nullptr);

    // The current name is not shown: the binder shows the item's own value.
    void SetInfo(int number, const std::string& currentName, const std::string& typeText);
    // The interface/sub-block name item of a unit type.
    static unsigned NameItemId(const std::string& unitType);

    std::string m_strNewName;
    CCfgCtrlEdit& NameBinder() { return m_name; }

protected:
    void exchange(fw::DataExchange& dx) override;
    void onOK() override;

private:
    std::string m_strType;
    CCfgCtrlEdit m_name;
    std::string m_strUnitType;
    int m_nNumber = 0;
};

// What the four threshold dialogs share: the item, its name in 112 and the range label 212.
class CChangeThresholdDlg : public fw::Dialog {
public:
    static constexpr int kValue = 110;
    static constexpr int kListValue = 211;
    static constexpr int kName = 112;
    static constexpr int kRange = 212;
    static constexpr int kSpin = 277;

    CCfgObject* Item() const { return m_pItem; }
    std::string RangeText() const;

protected:
    CChangeThresholdDlg(int dialogId, CCfgObject* item, const char* rangeFormat, QWidget* parent);
    bool onInitDialog() override;
    void onOK() override;
    // The range label's text from its format; empty keeps the format.
    virtual std::string FormatRange(const std::string& format) const { return {}; }

    CCfgObject* m_pItem;
};

class CChangeThresholdFloatDlg : public CChangeThresholdDlg {
public:
    CChangeThresholdFloatDlg(CCfgObject* item, QWidget* parent = nullptr);

protected:
    void exchange(fw::DataExchange& dx) override;
    std::string FormatRange(const std::string& format) const override;

private:
    CCfgCtrlFloat m_value;
};

// The integer dialogs: the range label from the item's limits and a spin control held to them.
template <class ItemT, class BinderT>
class CChangeThresholdNumberDlg : public CChangeThresholdDlg {
public:
    QSpinBox* Spin() const { return m_pSpin; }

protected:
    CChangeThresholdNumberDlg(int dialogId, CCfgObject* item, const char* rangeFormat, QWidget* parent);
    bool onInitDialog() override;
    void exchange(fw::DataExchange& dx) override { m_value.DoDataExchange(&dx, kValue, nullptr); }
    std::string FormatRange(const std::string& format) const override;

private:
    BinderT m_value;
    QSpinBox* m_pSpin;
};

class CChangeThresholdIntDlg : public CChangeThresholdNumberDlg<CCfgInt, CCfgCtrlInt> {
public:
    explicit CChangeThresholdIntDlg(CCfgObject* item, QWidget* parent = nullptr)
        : CChangeThresholdNumberDlg(207, item, "&Value (%ld...%ld%s):", parent) {}
};

class CChangeThresholdUIntDlg : public CChangeThresholdNumberDlg<CCfgUInt, CCfgCtrlUInt> {
public:
    explicit CChangeThresholdUIntDlg(CCfgObject* item, QWidget* parent = nullptr)
        : CChangeThresholdNumberDlg(214, item, "&Value (%lu...%lu%s):", parent) {}
};

class CChangeThresholdListDlg : public CChangeThresholdDlg {
public:
    CChangeThresholdListDlg(CCfgObject* item, QWidget* parent = nullptr);

protected:
    void exchange(fw::DataExchange& dx) override;

private:
    CCfgCtrlCombo m_value;
};
