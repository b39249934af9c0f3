// Changing the shared settings of a hop of the first radio family on both of its ends: the
// far end is written before the near end (the far radios are reached over the hop itself) and
// the hop is waited for after each change.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "farend/QelFarHop.h"

class CCfgList;
class CCfgObject;
class CQelNe;
class CQelFarOrnis;
class CQelOrnisFe;

// Runs the hop's SetHopParams under a progress runner. The settings pages store the values
// shown before the user's edits (old capacity, old TX frequency) and the edits themselves in
// the items of either end.
class CQelSetHopParamsActor : public CQelProgressActor {
public:
    CQelSetHopParamsActor(COvraCore* link, CQelFarHop* hop) : m_link(link), m_hop(hop) {
        m_oldFrequency.a = m_oldFrequency.b = 0xFFFFFFFFu;
    }
    void SetOldCapacity(int capacity) { m_oldCapacity = capacity; }
    void SetOldFrequency(unsigned first, unsigned second) {
        m_oldFrequency.a = first;
        m_oldFrequency.b = second;
    }
    int GetOldCapacity() const { return m_oldCapacity; }
    CObjDoublet<unsigned> GetOldFrequency() const { return m_oldFrequency; }

    bool IsSendNeeded() override;
    long ActSend(CQelProgressInfo& progress) override;
    // The actor lives with the hop: a run that finds nothing to send must not show the last run's failures.
    void ForgetFailures() { DeleteFailedList(); }

private:
    COvraCore* m_link;
    CQelFarHop* m_hop;
    int m_oldCapacity = -1;
    CObjDoublet<unsigned> m_oldFrequency;
};

// One end's item of a shared setting: the item, the unit it is written to and the command
// parameter (capacity only).
struct QelHopEnd {
    CCfgObject* item = nullptr;
    unsigned unit = 0;
    unsigned param = 0xFFFFFFFFu;
};

// Writing helpers shared by the single and the protected hop of the first family.
namespace qelhop {

enum class Setting { Frequency, Capacity, Interleaving, Modulation, Alcq, Scrambler };

// The value and status of items before a step changes them, to put back what the user did not
// edit when the change can't reach the node.
class Snapshot {
public:
    void Take(CCfgObject* item);
    void RestoreAllBut(const CCfgObject* keep);

private:
    struct Entry {
        CCfgObject* item;
        std::string value;
        unsigned status;
        bool unknown;
    };
    std::vector<Entry> m_entries;
};

int Attr(CCfgObject* item);                // list attribute, -1 without the item
unsigned UValue(CCfgObject* item);         // unsigned value, 0xFFFFFFFF without the item
// The list attribute and the unsigned value the node gave or the user set: none for an item never
// read, no item, or an item of another kind.
std::optional<int> KnownAttr(CCfgObject* item);
std::optional<unsigned> KnownUValue(CCfgObject* item);
// A step that would give the other ends the value of an item never read: nothing is written, and the
// run lists the item, at its end, as not read.
long RefuseUnread(const QelHopEnd& end, CQelProgressInfo* progress);
void SetAttr(CCfgObject* item, int attr);  // marks modified when it changes
void SetUValue(CCfgObject* item, unsigned value);
// Writes the item; a refusal is recorded as a send failure and the item stays marked
// modified, so the user's value is neither lost nor taken for sent.
// answerMayBeLost: the write goes over a hop an earlier write may have broken, so an answer that never
// comes is taken as the change taking hold; a refusal that comes is one all the same.
// readBackHop (a hop id): a write whose answer never came is read back over that hop, and counts as
// done when the node holds the value.
long Write(const QelHopEnd& end, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
           bool answerMayBeLost = false, int readBackHop = 0);
// The node's value now of the end's item (the item's own may be an edit, not the node's); a failed read
// is recorded.
long ReadNodeValue(const QelHopEnd& end, int hop, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                   std::uint32_t& value);
// Near radios that did not follow the frequency their far radio took: each follows alone with the value
// it was to get, since moving the far radio again would take it past that value.
class Followers {
public:
    struct Entry {
        const CCfgObject* nearItem;
        unsigned nearValue;
        const CCfgObject* farItem;
        unsigned farValue;
        bool farConfirmed;  // the far radio answered that it took its value
    };
    void Note(const CCfgObject* nearItem, unsigned nearValue, const CCfgObject* farItem, unsigned farValue,
              bool farConfirmed);
    // The entry whose near or far item still holds its value as an unsent edit.
    const Entry* Find(CCfgObject* source) const;
    void Forget(const CCfgObject* item);
    // Every near radio and far radio known to form a pair, edited or not.
    const std::vector<Entry>& Entries() const { return m_items; }

private:
    std::vector<Entry> m_items;
};
// A run that ended before some of its settings (a failed step or wait, or the user's Cancel): the edits
// still unsent of each setting (its ends, one group) the failure list does not name yet are named, as
// neither end was changed for it; else the user learns only of the step that failed, and takes the rest
// for sent. A setting the list names already is left to that failure's own words.
void NameUnsent(CQelProgressInfo* progress, const std::vector<std::vector<QelHopEnd>>& settings, long result);
void NameUnsent(CQelProgressActor* actor, const std::vector<std::vector<QelHopEnd>>& settings, long result);
// A warm reset of the radio at that end; QEL_E_FAIL when the item can't be made.
long WarmReset(const QelHopEnd& end, int hop, COvraCore* link, BYTE* buffer);
const char* ActionText(Setting setting);
// The setting as the user knows it.
const char* SettingName(Setting setting);
// Each step's due-query is asked with the hop allowed to set disagreeing ends alike and without: the
// settings due only in the first case are those the user did not edit and whose ends disagree.
std::vector<std::string> UneditedDifferences(CQelFarHop& hop,
                                             const std::vector<std::pair<Setting, std::function<bool()>>>& steps);
// The near node's capacity item for a near radio, with the unit and tarvex it is written to.
CCfgList* NearCapacity(CQelNe* ne, CQelFe* radio, unsigned* fe = nullptr, unsigned* bus = nullptr);

}  // namespace qelhop

class CQelFarSingleHopOrnis : public CQelFarSingleHop {
public:
    CQelFarSingleHopOrnis(int hop, const hop_info_item* item) : CQelFarSingleHop(hop, item) {}

    long SetHopParams(COvraCore* link, CQelProgressInfo* progress, CObjDoublet<unsigned> oldFrequency,
                      int oldCapacity) override;
    bool QueryNeedSetHopParams(CObjDoublet<unsigned> oldFrequency, int oldCapacity) override;
    std::vector<std::string> UneditedDifferences(CObjDoublet<unsigned> oldFrequency) override;

    long SetHopFrequency(CObjDoublet<unsigned> oldFrequency, COvraCore* link, BYTE* buffer,
                         CQelProgressInfo* progress, bool* needed);
    long SetHopCapacity(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress, bool* needed);
    long SetHopInterleaving(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress, bool* needed);
    long SetHopModulation(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress, bool capacityAlsoChanges,
                          bool* needed);
    long SetHopALCQ(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress, bool* needed);
    long SetHopScrambler(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress, bool* needed);
    long CheckChangeOfCapacity(bool& increase, int oldCapacity);

private:
    // The near and far item of a setting; QEL_E_UNEXPECTED without a near network element.
    long Ends(qelhop::Setting setting, QelHopEnd& nearEnd, QelHopEnd& farEnd);
    long ListStep(qelhop::Setting setting, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                  bool* needed, bool capacityAlsoChanges = false);
    // Far end first; a refused far write leaves the near end unwritten. farTook: the far end has it;
    // farUnconfirmed (asked for): its answer never came and reading it back did not show it.
    long WriteBoth(const QelHopEnd& nearEnd, const QelHopEnd& farEnd, CCfgObject* source,
                   qelhop::Snapshot& before, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                   bool warmReset, bool* farTook = nullptr, bool* farUnconfirmed = nullptr);

    qelhop::Followers m_followers;
};

// One radio pair of the second family: the channel and the interleaving are shared, and the
// far-end management is switched on again after a change.
class CQelFarSingleHopLumo : public CQelFarSingleHop {
public:
    CQelFarSingleHopLumo(int hop, const hop_info_item* item) : CQelFarSingleHop(hop, item) {}

    long SetHopParams(COvraCore* link, CQelProgressInfo* progress, CObjDoublet<unsigned> oldFrequency,
                      int oldCapacity) override;
    bool QueryNeedSetHopParams(CObjDoublet<unsigned> oldFrequency, int oldCapacity) override;
    void SetOldChannel(unsigned first, unsigned second) {
        m_oldChannel.a = first;
        m_oldChannel.b = second;
    }

    long SetHopFrequency(CObjDoublet<unsigned> oldChannel, COvraCore* link, BYTE* buffer,
                         CQelProgressInfo* progress, bool* needed);
    long SetHopInterleaving(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress, bool* needed);
    long SetActivation(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress);

private:
    long Ends(unsigned nearId, QelHopEnd& nearEnd, QelHopEnd& farEnd, bool channel);
    // The near radio refused the channel its far radio took, and still holds it as an unsent edit.
    bool NearFollows(const QelHopEnd& nearEnd, const QelHopEnd& farEnd) const;

    CObjDoublet<unsigned> m_oldChannel;
    qelhop::Followers m_followers;
};
