// The software window's hold on the core: the core object, its callback and the transaction id of
// the last registration, so that "activate" starts exactly that one. No Qt here.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Dunmere.h"

class CQel;
class CQelFe;
class CSwmDocCore;

// One core report, copied off the reporting thread (the core's data words live only during the call).
struct SSwmTransactionReport {
    long tid = -1;
    std::uint16_t event = 0;
    long data[3] = {0, 0, 0};
    bool hasData = false;
    // An error's unit, bank and reason, when the core named them (-1 and empty otherwise).
    short unit = -1;
    long softwareId = -1;
    std::string reason;
    bool refused = false;  // the node refused the file transfer (it did not fall silent)
};

class CDunmereCallback : public CSwmCallback {
public:
    int CBSendMenuCommand(short, const std::string&, std::uint8_t*, std::uint16_t) override { return 0; }
    int CBTransactionReport(long tid, std::uint16_t event, std::intptr_t* data) override;
    // Where reports go (the window hands them to its own thread); unset, they are dropped.
    void SetSink(std::function<void(const SSwmTransactionReport&)> sink);
    // A stop the node did not confirm is kept until the user was told: by the window, or by its
    // document once the window is gone (the report may come after the window closed, or wait unseen
    // in its queue). True for the first teller of tid only.
    bool MarkStopOutcomeSaid(long tid);
    // The stops the node did not confirm that nobody told yet; each is marked told.
    std::vector<SSwmTransactionReport> TakeUntoldStopOutcomes();
    // Who tells a stop outcome that comes after the window went (a worker that outlived the close's
    // wait); called on the worker's thread, once per transaction.
    void SetLateTeller(std::function<void(const SSwmTransactionReport&)> teller);

private:
    std::mutex m_mutex;
    std::function<void(const SSwmTransactionReport&)> m_sink;
    std::function<void(const SSwmTransactionReport&)> m_lateTeller;
    std::map<long, SSwmTransactionReport> m_stopOutcomes;
    std::set<long> m_stopOutcomesSaid;
};

class CSwmDocCore {
public:
    CSwmDocCore(COvraCore* link, CQel* model);
    virtual ~CSwmDocCore();
    // The window's document closes: its reports go nowhere from now on, and every worker and file
    // transfer of the core is asked to stop and ends (within the link's brief cancel) before the road
    // that closed it goes on to close the link or the model.
    void EndWork();
    CSwmDocCore(const CSwmDocCore&) = delete;
    CSwmDocCore& operator=(const CSwmDocCore&) = delete;

    CDunmere& Core() { return m_core; }
    CDunmereCallback& Callback() { return m_callback; }
    long CurrentTID() const { return m_tid; }
    CQel* Model() const { return m_model; }
    COvraCore* Link() const { return m_link; }

    virtual int ReadFEConfiguration() { return m_core.ReadFEConfiguration(); }
    virtual int GetNumberOfFEs() const { return m_core.GetNumberOfFEs(); }

    virtual long RegisterSWSWCompatibilityRead(int index);
    virtual long RegisterHWSWCompatibilityRead(int index);
    virtual long RegisterHWHWCompatibilityRead(int index);
    virtual long RegisterDoSTBA() { return keep(m_core.RegisterDoSTBA()); }
    virtual long RegisterCancelSTBA() { return keep(m_core.RegisterCancelSTBA()); }
    virtual long RegisterFEsReset() { return keep(m_core.RegisterFEsReset()); }
    virtual long RegisterErase() { return keep(m_core.RegisterErase()); }
    virtual long RegisterValidation() { return keep(m_core.RegisterValidation()); }
    virtual long RegisterCopy() { return keep(m_core.RegisterCopy()); }
    virtual long RegisterChngUL(const std::string& label) { return keep(m_core.RegisterChngUL(label)); }
    virtual long RegisterDownload(const std::string& path);
    // -1 for no unit, kReadCancelled when the user cancelled the release-name reads before it,
    // kNodeSilent when the node answered none of them (its file transfer is then not started),
    // kUnitSilent when a far unit answered none of them (its banks are not read: UnreadUnits),
    // kTransferNotStarted when the unit's file transfer could not be set up.
    virtual long ReadSWConfiguration(int index);
    static constexpr long kReadCancelled = -3;
    static constexpr long kNodeSilent = -4;
    static constexpr long kUnitSilent = -5;
    static constexpr long kTransferNotStarted = -6;
    // The read of the selected banks after an operation. Units whose release names got no answer at
    // all get no file transfer (UnreadUnits); kNodeSilent when none is left to read, kReadCancelled
    // when the user cancelled the name reads.
    virtual long RefreshSWConfiguration();
    // The operation may have restarted the units (an activation): the refresh then asks a silent
    // unit's names again, a few times, before it gives the unit up.
    void SetUnitsMayRestart(bool on) { m_mayRestart = on; }
    // The tries share one give-up of the link.
    static constexpr int kRestartTries = 3;
    // The units whose banks the last read left unread because they did not answer.
    std::set<int> UnreadUnits() const;
    // Whether the last read found hop down (asked of the near node after a far unit gave no answer):
    // the hop's other far units were not asked.
    bool IsHopDown(int hop) const;
    bool IsUnitUnread(int unit) const;
    // A unit of the read under way whose banks it did not get (its file transfer failed).
    void MarkUnitUnread(int unit);
    // The read of the banks after an operation ended short: the unit whose file transfer failed and
    // those after it were not read (the read goes through its units in ascending order and ends at the
    // first that fails); failedUnit -1 when it is not known where it ended (a stop): all of them.
    // Returns the units so marked.
    std::set<int> MarkRefreshUnread(int failedUnit);
    // -2 when the last registration failed.
    virtual long ActivateTransaction();
    // The name the core gives a unit number ("" when it has none).
    std::string FeName(int unit) const;
    // Asks the transaction to stop and returns at once: true when its worker still runs and will
    // report its stopped end (step -1) when done, false when nothing of it runs any more.
    virtual bool StopTransaction(long tid) { return m_core.RequestStop(tid); }
    // Stops the configuration read's step under way: its file transfer or its compatibility read.
    // Returns at once; what the step still reports belongs to nothing.
    virtual void StopRead(long id);

    // Runs a short node exchange (release names, product code, packet state, channel test) and
    // returns when it is done; the window runs it on a worker while its events go on. False when the
    // user cancelled it (its node reads then ended unanswered). Unset, the work runs on the calling
    // thread.
    using NodeRunner = std::function<bool(const std::function<void()>&)>;
    void SetNodeRunner(NodeRunner runner) { m_runner = std::move(runner); }

    // The "SWDL continue" setting passed to downloads (true without a settings record).
    void SetResumeSetting(std::function<bool()> resume) { m_resume = std::move(resume); }

    virtual bool IsDownloadContinueSupported(int unit) const;
    virtual bool GetReleaseName(int unit, int softwareId, std::string& name) const;
    // Reads the bank's release-name item once from the node; true when nothing was missing and the
    // node answered.
    virtual bool RefreshReleaseName(int unit, int softwareId);
    // The banks whose last release-name read the node did not answer or refused, by (unit, bank),
    // with the refusal ("" for no answer). Their item holds no name of this read.
    std::map<std::pair<int, int>, std::string> UnreadReleaseNames() const;
    bool IsReleaseNameUnread(int unit, int softwareId) const;

    // The product-code item's value of the unit: 1 found, 0 no item, -94 no unit, -95 no download
    // items, -4217 a far-end unit while far-end management is off (no verdict possible), -93 the node
    // did not give it (code then says why).
    virtual int ReadProductCode(int unit, std::string& code);
    virtual long GetSWPacketInfo(CSwmPacketStateInfo& info, int unit);
    // The model's type name of the unit ("" when there is none), for the messages that name it.
    virtual std::string UnitTypeName(int unit) const;
    // The download channel test of a near-end unit; false when no test applies (no model, no link,
    // a far-end unit). result < 0 is a failed test.
    virtual bool TestChannel(int unit, long& result, int& available, int& current, std::string& error);

    // The model unit of a core unit number (near end 1..998, far end hop x 1000 + unit); null when
    // there is none or far-end management is off.
    CQelFe* FindModelUnit(int unit, bool& farEndOff) const;

protected:
    bool onNode(const std::function<void()>& work) {
        if (m_runner) return m_runner(work);
        work();
        return true;
    }
    long keep(long tid) {
        m_tid = tid;
        return tid;
    }
    // Notes the outcome of a bank's release-name read (the reads run on the window's worker).
    void noteReleaseNameRead(int unit, int softwareId, bool answered, const std::string& refusal = {});
    // How many release-name reads so far got an answer from the node, a refusal included, and how
    // many went out at all.
    int namesAnswered() const;
    int namesAsked() const;

private:
    CDunmereCallback m_callback;
    CDunmere m_core;
    long m_tid = -1;
    COvraCore* m_link = nullptr;
    CQel* m_model = nullptr;
    std::function<bool()> m_resume;
    NodeRunner m_runner;
    mutable std::mutex m_unreadMutex;
    std::map<std::pair<int, int>, std::string> m_unreadNames;
    int m_namesAnswered = 0;
    int m_namesAsked = 0;
    std::set<int> m_unreadUnits;
    std::set<int> m_downHops;
    std::set<int> m_refreshUnits;  // the units the last read after an operation went to
    bool m_mayRestart = false;
};

// Trims the item's text; false when it names no release (empty or "Not Available" in any case).
bool SwmUsableReleaseName(std::string& name);

// The release-name item of a bank: 1632 for bank 0, 1633 for every other.
constexpr unsigned SwmReleaseNameItem(int softwareId) {
    return softwareId == 0 ? 1632u : 1633u;
}
