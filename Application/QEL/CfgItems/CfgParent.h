// What a configuration item needs of the model object that owns it.
#pragma once

class CQelVg;

// The model tree base CQelVg implements this interface, so the item layer needs no model
// header. Items are constructed with a CCfgParent* (a CQelVg* converts to it); a null parent
// makes a temporary item that belongs to no object.
//
// For CQelVg:
//   CQelVg* GetCfgVg() override { return this; }
//   long GetCfgCommPort(int& port) override: the node's communication port as the object's
//       network element reports it (0 management-bus port, 1 local management port,
//       2 Ethernet); a negative result when the object has no network element or the
//       port query fails.
class CCfgParent {
public:
    virtual ~CCfgParent() = default;
    virtual CQelVg* GetCfgVg() = 0;
    virtual long GetCfgCommPort(int& port) = 0;
};
