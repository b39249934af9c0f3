// Cross-connection port and bus answers of a network element, which the model root forwards.
// A node family that has cross-connection ports derives its network element from it too.
#pragma once
#include <string>

struct QelCcoCapacity;

class CQelCcoQueryIF {
public:
    virtual ~CQelCcoQueryIF() = default;
    // list holds capacity entries; the answer never writes more.
    virtual long QueryCcoPortCapacity(int port, int& count, QelCcoCapacity* list, int capacity) = 0;
    virtual long QueryCcoPortTypeData(int port, unsigned long& type) = 0;
    virtual long QueryCcoPortName(int port, std::string& name) = 0;
    virtual long QueryTarvexRadio(unsigned bus, unsigned& radioFe, int iu) = 0;
    virtual long QueryCcoTarvexBFIConnection(int fe, int bus, int& bfi) = 0;
    virtual long QueryCcoTarvexInUseFlag(int bus, int& inUse) = 0;
};
