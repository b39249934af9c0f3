// The network element's identification pages: general, product, installation and user notes.
#pragma once
#include "node-settings/IdPageBase.h"

// Overrides OK to refresh the equipment view and, in one connection state, the frame title as
// well.
class CConfigIdPage1 : public CIdBindingPage {
public:
    CConfigIdPage1(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    void onOK() override;
};

class CConfigIdPage2 : public CIdBindingPage {
public:
    CConfigIdPage2(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
};

// Gets its fields from the installation base class, so it only sets the title and binds items.
class CConfigIdPage3 : public CInstallationPage {
public:
    CConfigIdPage3(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
};

class CConfigIdPage5 : public CIdBindingPage {
public:
    CConfigIdPage5(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
};
