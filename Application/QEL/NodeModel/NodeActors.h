// Ready-made progress actors for the whole-node operations of the program's menus.
#pragma once
#include <string>

#include "NodeModel/ProgressInfo.h"

class COvraCore;
class CQel;
class CQelFe;
class CQelFePosition;
class CQelNe;

// A file send's node protection that keeps what the node has (1 on and 2 off change it).
constexpr int kQelKeepNodeProtection = 0;

// Connects through the root and not through an element, so it can run while the root has no
// element yet. Root and link are borrowed and must outlive the actor; the variable's text is
// copied.
class CQelConnectProgressActor : public CQelProgressActor {
public:
    CQelConnectProgressActor(CQel* root, COvraCore* link, const std::string& nodeVariable, int variableType,
                             int communicationPort, bool readAll)
        : m_root(root),
          m_link(link),
          m_variable(nodeVariable),
          m_variableType(variableType),
          m_port(communicationPort),
          m_readAll(readAll) {}
    long ActRefresh(CQelProgressInfo& progress) override;
    // The two fixed answers make a connect count as a refresh whatever the state of the model, and
    // never as a send.
    bool IsSendNeeded() override { return false; }
    bool IsRefreshNeeded() override { return true; }
    int GetCommunicationPort() const { return m_port; }

private:
    CQel* m_root;
    COvraCore* m_link;
    std::string m_variable;
    int m_variableType;
    int m_port;
    bool m_readAll;
};

// Reads everything from the node into the element the root holds when the actor runs. Only the
// send question is answered here; whether a refresh is needed is left to the base class.
class CQelReadAllFromNodeProgressActor : public CQelProgressActor {
public:
    CQelReadAllFromNodeProgressActor(CQel* root, COvraCore* link) : m_root(root), m_link(link) {}
    long ActRefresh(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override { return false; }

private:
    CQel* m_root;
    COvraCore* m_link;
};

// Sends the model's changes. IsSendNeeded looks at the modified items and at the auxiliary
// cross-connections, so a change in either is enough.
class CQelSendAllProgressActor : public CQelProgressActor {
public:
    CQelSendAllProgressActor(CQel* root, COvraCore* link) : m_root(root), m_link(link) {}
    long ActSend(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override;
    bool IsRefreshNeeded() override { return false; }

private:
    CQel* m_root;
    COvraCore* m_link;
};

// Sends the loaded node model to the node. The passwords and confirmations are handed over when
// ActSend runs, so the setters must be called before it.
class CQelSendFileToNodeProgressActor : public CQelProgressActor {
public:
    // The last four arguments are kept as references and passed on to the send, so the caller's
    // variables must live as long as the actor.
    CQelSendFileToNodeProgressActor(CQel* root, COvraCore* link, int& stage, CQelFePosition*& nodeRecords,
                                    int& nodeCount, CQelFe*& failingUnit)
        : m_root(root),
          m_link(link),
          m_stage(stage),
          m_nodeRecords(nodeRecords),
          m_nodeCount(nodeCount),
          m_failingUnit(failingUnit) {}
    long ActSend(CQelProgressInfo& progress) override;
    bool IsRefreshNeeded() override { return false; }

    void SetPassword(const std::string& p) { m_password = p; }
    void SetFMPassword(const std::string& p) { m_fmPassword = p; }
    void SetFMNodeProtection(int v) { m_fmProtection = v; }
    void SetFMConfiramtionLMP(int v) { m_fmLmp = v; }
    void SetFMConfiramtionFenkP(int v) { m_fmFenk = v; }
    // Copies the text of the latest run; it is empty before the first one.
    void GetComparisonResultString(std::string& out) const { out = m_report; }

private:
    CQel* m_root;
    COvraCore* m_link;
    // This and the next three members refer to variables of the caller, which can read them there
    // after the run.
    int& m_stage;
    CQelFePosition*& m_nodeRecords;
    int& m_nodeCount;
    CQelFe*& m_failingUnit;
    std::string m_report;
    std::string m_password;
    std::string m_fmPassword;
    int m_fmProtection = kQelKeepNodeProtection;
    int m_fmLmp = 2;
    int m_fmFenk = 2;
};

// Gives the node back the next protection mode a file send replaced, when the restart that would take
// it was not made (CQelNe::PutBackNextOpMode).
class CQelPutBackNextOpModeActor : public CQelProgressActor {
public:
    CQelPutBackNextOpModeActor(CQel* root, COvraCore* link) : m_root(root), m_link(link) {}
    long ActSend(CQelProgressInfo& progress) override;
    bool IsRefreshNeeded() override { return false; }

private:
    CQel* m_root;
    COvraCore* m_link;
};

// Refreshes the CCO attributes only when the element says they need it; CQelReFreshCCOAttrActor
// has no such test of its own.
class CQelFreshCCOAttrActor : public CQelProgressActor {
public:
    // Takes the element directly, for a caller that has no root at hand; a null element means no
    // refresh is needed.
    CQelFreshCCOAttrActor(CQelNe* ne, COvraCore* link, int keep) : m_ne(ne), m_link(link), m_keep(keep) {}
    CQelFreshCCOAttrActor(CQel* root, COvraCore* link, int keep);
    long ActRefresh(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override { return false; }
    bool IsRefreshNeeded() override;
    void SetActionString(unsigned id) { m_textId = static_cast<int>(id); }

private:
    CQelNe* m_ne;
    COvraCore* m_link;
    // 0 lets the base class's ActRefresh run first; any other value skips it.
    int m_keep;
    int m_textId = -1;
};

// Marks the attributes' status before refreshing them. It holds the root and not the element, so
// it works on the element that is current at the run.
class CQelReFreshCCOAttrActor : public CQelProgressActor {
public:
    CQelReFreshCCOAttrActor(CQel* root, COvraCore* link) : m_root(root), m_link(link) {}
    long ActRefresh(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override { return false; }
    void SetActionString(unsigned id) { m_textId = static_cast<int>(id); }

private:
    CQel* m_root;
    COvraCore* m_link;
    int m_textId = -1;
};
