// A unit of a type whose family is not modelled yet: it keeps its place in the tree with its
// type and name, and reads its version like every unit.
#pragma once
#include "NodeModel/QelFe.h"

class CQelGenericFe : public CQelFe {
public:
    explicit CQelGenericFe(int type) : m_type(type) {}
    int IsA() override { return m_type; }
    long CreateCfgItems() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;

private:
    int m_type;
};
