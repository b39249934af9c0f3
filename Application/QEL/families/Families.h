// Installs the node families into a model root: the network element of each node type and
// the unit of each unit type.
#pragma once
#include <functional>

class CQel;
class CQelFe;

// A maker for a unit type whose family lives elsewhere (radios, plug-in units). Until one is
// registered, such units are kept as plain units of their type.
void QelRegisterUnitMaker(int type, std::function<CQelFe*()> maker);
// Sets root's network-element maker ("Vantor 19", "Cordane": Pelta; "Vantor TRESK": TRESK)
// and the process-wide unit maker.
void QelInstallNodeFamilies(CQel& root);
