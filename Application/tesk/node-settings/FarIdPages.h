// The far end's identification pages of one hop: the far node, and each far indoor and outdoor unit.
// Pages are keyed by hop and unit rather than by unit number.
#pragma once
#include "node-settings/IdPageBase.h"

class CQelFarFe;
class CQelFarNode;

// The far node of a hop in the application's model; null when there is none.
CQelFarNode* FindFarNodeOfHop(int hop);

class CFarIdentPage : public CIdBindingPage {
public:
    CFarIdentPage(int key, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onSetActive() override;

    // The far unit a key names: hop, indoor (true) or outdoor, side B; false for a key naming none.
    static bool DecodeKey(int key, int& hop, bool& indoor, bool& sideB);

    int m_nKey;
    bool m_bMacSupported = false;
    bool m_bReleaseSupported = false;
};

class CFarNodeIdPage : public CIdBindingPage {
public:
    CFarNodeIdPage(int key, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    int m_nKey;
};
