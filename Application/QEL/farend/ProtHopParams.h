// Changing the shared settings of a protected hop of the first radio family: four radios, two
// radio pairs, the far radios written in the order that keeps the hop alive.
#pragma once
#include <optional>
#include <string>

#include "farend/SetHopParams.h"

class CQelFarProtHopOrnis : public CQelFarProtHop {
public:
    CQelFarProtHopOrnis(int hop, const hop_info_item* item) : CQelFarProtHop(hop, item) {}

    long SetHopParams(COvraCore* link, CQelProgressInfo* progress, CObjDoublet<unsigned> oldFrequency,
                      int oldCapacity) override;
    bool QueryNeedSetHopParams(CObjDoublet<unsigned> oldFrequency, int oldCapacity) override;
    std::vector<std::string> UneditedDifferences(CObjDoublet<unsigned> oldFrequency) override;
    // Up when all four radios answer their unit type.
    long QueryHopUp(bool& up, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress) override;
    // Up three times in a row.
    long WaitUntilHopUp(bool& up, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress) override;
    virtual long GetRadios(CQelFe*& nearA, CQelFe*& nearB, CQelFarOrnis*& farA, CQelFarOrnis*& farB);

    long CheckChangeOfCapacity(bool& increase, int oldCapacity);
    // 1: far radio A is written first, 2: far radio B first.
    long GetActiveOU(int& index, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress, CQelFarNode* node,
                     CQelFarOrnis* farA, CQelFarOrnis* farB);
    unsigned GetFarFeForCapacityCheck(CQelFarNode* node);

    long SetHopCapacity(COvraCore* link, CQelProgressInfo* progress, bool* needed);
    long SetHopInterleaving(COvraCore* link, CQelProgressInfo* progress, bool* needed);
    long SetHopALCQ(COvraCore* link, CQelProgressInfo* progress, bool* needed);
    long SetHopScrambler(COvraCore* link, CQelProgressInfo* progress, bool* needed);
    long SetHopScramblerDiv(COvraCore* link, CQelProgressInfo* progress, bool* needed);
    long SetHopModulation(COvraCore* link, CQelProgressInfo* progress, bool capacityAlsoChanges,
                          bool* needed);
    long SetIndividual(COvraCore* link, CQelProgressInfo* progress, bool* needed);
    long SetHopFrequency(CObjDoublet<unsigned> oldFrequency, COvraCore* link, CQelProgressInfo* progress,
                         bool* needed);
    long SetHopFrequencyDiv(CObjDoublet<unsigned> oldFrequency, COvraCore* link, CQelProgressInfo* progress,
                            bool* needed);

    // Same-frequency protection (HSB, HSB+Space diversity): both pairs share one frequency pair.
    static bool SameFrequency(int method) { return method == 1 || method == 4; }

private:
    // Near radio A, near radio B, far radio A, far radio B and what they hang on.
    struct Radios {
        CQelFe* nearRadio[2] = {nullptr, nullptr};
        CQelFarOrnis* farRadio[2] = {nullptr, nullptr};
        CQelNe* ne = nullptr;
        CQelFarNode* farNode = nullptr;
    };
    long Take(Radios& r);
    // The item id of the four radios: near A, near B, far A, far B (null when missing).
    void Items(const Radios& r, unsigned id, CCfgObject* items[4]);
    // The TX (1105) and RX (1106) frequency items of the four radios.
    long TakeFrequencies(Radios& r, CCfgObject* tx[4], CCfgObject* rx[4]);
    QelHopEnd End(const Radios& r, int index, CCfgObject* item) const;
    // A frequency edit whose step can't be known: due when asked, else listed and refused.
    long RefuseUnknownStep(const Radios& r, CCfgObject* const tx[4], CQelProgressInfo* progress, bool* needed);
    // Sets the values, checks the hop, writes the far items (in the active order, else far radio A
    // first), then the near ones, and waits for the hop.
    long WriteFour(qelhop::Setting setting, const Radios& r, CCfgObject* items[4], const int values[4],
                   COvraCore* link, CQelProgressInfo* progress, bool modulation, bool capacityAlsoChanges,
                   bool activeOrder = true);
    // Checks the hop before a step changes any radio; when it is not up, lists the step's edits as not
    // sent with the reason.
    long HopMustBeUp(const Radios& r, CCfgObject* const items[4], COvraCore* link, CQelProgressInfo* progress);
    // A step that gives near radio A's list value to all four radios. A far refusal stops it before
    // the near radios: ends that disagree break the hop.
    long UniformStep(qelhop::Setting setting, unsigned id, COvraCore* link, CQelProgressInfo* progress,
                     bool* needed, bool capacityAlsoChanges, bool activeOrder = true);
    int ProtectionMethod(COvraCore* link);
    // Which far radio pairs with which near one can't be told: the edits are listed as not sent, with why.
    // unedited: radios the user agreed to set alike, all listed as not set.
    long RefusePairing(const Radios& r, CCfgObject* const items[4], CQelProgressInfo* progress,
                       const std::string& why, bool unedited = false);
    // Whether the pairs are crossed, from what is known: a pair remembered from an earlier run, or radios
    // whose frequencies match exactly one radio at the other end. None when that does not tell it, with why.
    std::optional<bool> KnownCrossing(CCfgObject* const tx[4], CCfgObject* const rx[4], std::string& why) const;

    // The edits of every step a run that ended early never sent, named in the failure list.
    void NameUnsent(CQelProgressInfo* progress, long result);

    // Why the last hop query found the hop not up.
    std::string m_downReason;

    qelhop::Followers m_followers;
};
