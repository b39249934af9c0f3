// Storage interfaces for data that the program and the node families keep beside the model.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class COvraCore;
class CQelProgressInfo;

// The program's cross-connection storage object (its CCOD chunk of the node file).
class CQelNodeFileIF {
public:
    virtual ~CQelNodeFileIF() = default;
    virtual long WriteStorageDataIntoNode(COvraCore*, std::atomic<bool>& goOn, std::atomic<int>& position) {
        return 0;
    }
    virtual long ReadStorageDataFromNode(COvraCore*, std::atomic<bool>& goOn, std::atomic<int>& position) {
        return 0;
    }
    // Before a node file's send writes anything: the reads the storage's own write needs, so that a
    // refusal stops the whole send unwritten (told by SendFailureText).
    virtual long CheckBeforeNodeWrite(COvraCore*, std::atomic<bool>& goOn) { return 0; }
    virtual long GetProgressInfoForNodeWrite(unsigned& count) { return 0; }
    virtual long GetProgressInfoForNodeRead(unsigned& count) { return 0; }
    virtual long ClearStorageData() { return 0; }
    virtual long SetStorageData(const void* data, unsigned size) { return 0; }
    virtual long GetStorageData(const void*& data, unsigned& size) { return 0; }
    virtual long IsDirty(bool& dirty) {
        dirty = false;
        return 0;
    }
    // What the last ReadStorageDataFromNode did not get whole, one line each, for the user; empty
    // when it got everything or read nothing.
    virtual std::string NotReadText() const { return {}; }
    // What the last WriteStorageDataIntoNode that failed left on the node, for the user; empty when
    // it succeeded or has nothing to say.
    virtual std::string SendFailureText() const { return {}; }
    // A send that stops before reaching this storage has nothing of it to tell.
    virtual void ForgetSendFailure() {}
};

class CQelNodeFileIF2 : public CQelNodeFileIF {};

// What the model needs of a family's auxiliary cross-connection context (its ACCD chunk).
class CQelAuxCCContextIF {
public:
    virtual ~CQelAuxCCContextIF() = default;
    virtual long GetStorageData(const void*& data, unsigned& size) = 0;
    virtual long SetStorageData(const void* data, unsigned size) = 0;
    virtual long IsDirty(bool& dirty) = 0;
    // The unsent kinds by name, one line each.
    virtual void UnsentNames(std::vector<std::string>& out) {
        bool dirty = false;
        IsDirty(dirty);
        if (dirty) out.push_back("AUX cross-connections");
    }
    // The user's changes a node file saved now would not hold (a kind the connected node did not give
    // is stored as not read), one line each.
    virtual void ChangesNotInFile(std::vector<std::string>& out) { (void)out; }
    virtual long ReadStorageDataFromNode(COvraCore* link, CQelProgressInfo& progress) = 0;
    virtual long WriteStorageDataIntoNode(COvraCore* link, CQelProgressInfo& progress) = 0;
    // Drops what was read for the old tree (PI and fast/slow-line heaps).
    virtual void DestroyHeaps() = 0;
    // A rebuild holds the heaps aside, unsent edits and all, until its new tree stands: PutBack when it
    // goes back to the old tree, DropAside when the new one stands.
    virtual void SetAside() { DestroyHeaps(); }
    virtual void PutBack() {}
    virtual void DropAside() {}
    // Drops the cross-connections whose units or buses the tree no longer has; an operating
    // mode of 0xFFFFFFFF checks only the units.
    virtual void ValidateHeaps(unsigned operatingMode) { (void)operatingMode; }
    // The element stands for a connected node: what was not read from it is not the node's, and a
    // node file gets no block of it.
    virtual void StandForNode() {}
    // The element was opened from a node file without the block: the node's connections were never
    // read, so the file's model holds none as the node's (a save writes no block, a send none).
    virtual void NotInFile() {}
};

// What the model needs of a family's auxiliary fault context.
class CQelAuxFaultContextIF {
public:
    virtual ~CQelAuxFaultContextIF() = default;
    virtual void DestroyFaultCodeHeap() = 0;
    // As the AUX cross-connection context's: a rebuild holds the alarm settings of the old tree's
    // sub-blocks aside until it knows which tree stays.
    virtual void SetAside() { DestroyFaultCodeHeap(); }
    virtual void PutBack() {}
    virtual void DropAside() {}
    // The alarm settings (severity, permanent state, PI bits) edited and not confirmed by the node,
    // one line each; with stopAtFirst, at most one.
    virtual void UnsentNames(std::vector<std::string>& out, bool stopAtFirst) {}
};
