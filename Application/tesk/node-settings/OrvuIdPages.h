// A unit's identification pages: general, product, installation, interface/sub-block names and user
// notes. Which items they bind depends on the unit's type text.
#pragma once
#include <string>

#include "node-settings/IdPageBase.h"

class QPushButton;
class QTreeWidget;

// The identification item ids of one unit type; 0 where the type has none.
struct COrvuIdItems {
    unsigned type, name, productCode, productVersion, serial, swCode, swVersion, date, time, person, sbType,
        sbName, notes;
};
// False for a type text the pages do not know.
bool GetOrvuIdItems(const std::string& unitType, COrvuIdItems& ids);

class COrvuIdPage1 : public CIdBindingPage {
public:
    COrvuIdPage1(unsigned unit, const std::string& type, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
};

class COrvuIdPage2 : public CIdBindingPage {
public:
    COrvuIdPage2(unsigned unit, const std::string& type, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor,
                 int dialogId = 155);
    bool onSetActive() override;

    bool m_bSoftware = false;
    bool m_bReleaseType = false;
    bool m_bMac = false;
    bool m_bReleaseSupported = false;
};

class COrvuIdPage3 : public CInstallationPage {
public:
    COrvuIdPage3(unsigned unit, const std::string& type, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);

protected:
    bool ChecksTexts() const override { return m_nUnit != 0; }

private:
    unsigned m_nUnit;
};

class COrvuIdPage4 : public CCfgPropertyPage {
public:
    static constexpr int kList = 118;
    static constexpr int kEdit = 119;

    COrvuIdPage4(unsigned unit, const std::string& type, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor,
                 bool ne);

    bool onInitDialog() override;
    bool onSetActive() override;
    void OnListClick();
    void OnEdit();
    QTreeWidget* List() const { return m_pList; }

    void InsertColumns();
    int FillList();
    void RefreshList();
    void ShowEmptyList();

private:
    unsigned m_nUnit;
    QTreeWidget* m_pList;
    QPushButton* m_pEdit;
    int m_nRows = 0;
    bool m_bColumns = false;
    bool m_bRowSelected = false;
    std::string m_strType;
    bool m_bNe;
    // The items of a sub-block's type and name (0: none registered).
    unsigned m_typeGuid = 0, m_nameGuid = 0;
};

class COrvuIdPage5 : public CIdBindingPage {
public:
    COrvuIdPage5(unsigned unit, const std::string& type, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
};
