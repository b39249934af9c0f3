// Failure objects that hold configuration items.
#include <cstring>

#include "CfgItems/CfgList.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "ovra/LogMask.h"

std::string QelMaskSecrets(const std::string& command) {
    // The link's own masking: the same commands are masked in failure lists as in the log.
    return ovra::maskCommandText(command, "********");
}

// Expands the item's read or write command for a unit and two parameters. A null item gives an
// empty text, and a parameter of -1 is passed on as the largest unsigned value.
std::string QelItemCommandText(CCfgObject* item, bool write, int fe, int p1, int p2) {
    if (!item) return {};
    char buffer[4096] = {};
    const unsigned u = static_cast<unsigned>(fe), a = static_cast<unsigned>(p1),
                   b = static_cast<unsigned>(p2);
    // A write's command holds the value, which the user may be typing meanwhile: read whole.
    const CfgItemEdit hold(item);
    if (write)
        item->GetExpandedFenkWriteCmd(buffer, sizeof buffer, u, a, b);
    else
        item->GetExpandedFenkReadCmd(buffer, sizeof buffer, u, a, b);
    // The text is taken up to the first zero byte, so the last byte is forced to zero and at most
    // 4095 characters are read.
    buffer[sizeof buffer - 1] = 0;
    std::string text(buffer);
    return item->IsSecretValue() ? QelMaskSecrets(text) : text;
}

// Copies name, command and error text at the time of the failure, so later edits of the item do
// not change what the list shows. The item pointer is kept as well. A null item leaves just the
// position and the code.
CPrgsActFailureCfgObject::CPrgsActFailureCfgObject(CCfgObject* item, long error, int fe, int sb, int fault,
                                                   bool write)
    : CPrgsActFailureObject(fe, sb, fault, error, write), m_item(item) {
    if (!item) return;
    // Taken on the worker while the user may be editing the item: under its lock.
    item->UnderValueLock([&] {
        item->GetNameString(m_name);
        // The mask is applied whatever IsSecretValue says, so a command the mask knows is hidden
        // even when its item is not marked secret.
        m_command = QelMaskSecrets(QelItemCommandText(item, write, fe, sb, fault));
        // The code is this command's answer; the item's record may be older (writes that keep none).
        m_fenkError = QelRefusalText(error);
        // The sources are tried in order: the text for the code, then the item's own record, then,
        // for writes, the remark about the list value. The first that is not empty stays.
        if (m_fenkError.empty()) item->GetErrorText(m_fenkError);
        // A list holding a value outside its choices (the node answered one) has nothing to write.
        if (m_fenkError.empty() && write)
            if (const auto* list = dynamic_cast<const CCfgList*>(item); list && list->GetFenkAttr() == -1)
                m_fenkError = "the value is not one of the item's choices";
        m_farEnd = item->IsFarEndCommand() != 0;
    });
}

// Builds the name shown for the place of the failure, down to the sub-block; a fault number does
// not appear in it. The far end is settled before the model is needed, so it has a name even
// without one.
void CPrgsActFailureObject::GetTargetName(std::string& name, CQel* model) {
    name.clear();
    if (GetFeNumber() == 126) {
        name = "Far-end";
        return;
    }
    if (!model) return;
    // The element is taken under the lock, so a rebuild can't delete it under us.
    CQelQueryLock g(model);
    CQelNe* ne = model->GetNodePtr();
    if (!ne) return;
    // A unit gone from the tree, or one whose slot and type were not read, is still named by its number;
    // the node's own items are read as unit 0, which not every node type has in its tree.
    const std::string number = "Unit " + std::to_string(m_fe);
    CQelFe* unit = ne->FindFe(static_cast<unsigned>(m_fe));
    if (!unit) {
        name = m_fe == 0 ? "Node" : number;
        return;
    }
    CQelVg* target = unit;
    // A sub-block that is no longer found leaves the unit as the target, so the entry still gets a
    // name.
    if (m_sb != -1)
        if (CQelSb* sb = unit->FindSb(static_cast<unsigned>(m_sb))) target = sb;
    target->GetVgName(name);
    // For unit 7 a name of ", ABC" becomes "Unit 7, ABC" and an empty one becomes "Unit 7".
    if (name.empty() || name.front() == ',') name.insert(0, number);
}

// Adds an entry that keeps the item's pointer, for items that stay alive as long as the list;
// AddSafe is the way for the others. A position of 0xFFFFFFFF turns into -1, which GetTargetName
// takes as no sub-block.
long CQelProgressActor::AddCfg(CCfgObject* item, long error, unsigned fe, unsigned sb, unsigned fault,
                               bool write) {
    try {
        // The entry is built before m_mutex is taken, since its constructor waits for the item's
        // lock; the two locks are thus not nested and the list is held only briefly.
        auto f = std::make_unique<CPrgsActFailureCfgObject>(
            item, error, static_cast<int>(fe), static_cast<int>(sb), static_cast<int>(fault), write);
        std::lock_guard<std::mutex> g(m_mutex);
        m_lastError = error;
        m_failures.push_back(std::move(f));
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

// Adds an entry made of copied texts, so the item may be deleted afterwards. p1 and p2 fill the
// command, while sb and fault say where the failure belongs; they are separate because a command's
// parameters need not be a sub-block and a fault. A null item gives an empty name and command.
long CQelProgressActor::AddSafe(CCfgObject* item, long error, unsigned fe, unsigned p1, unsigned p2, int sb,
                                int fault, bool write, bool farEndFromItem) {
    try {
        std::string name;
        if (item) item->GetNameString(name);
        const std::string command =
            QelItemCommandText(item, write, static_cast<int>(fe), static_cast<int>(p1), static_cast<int>(p2));
        // The far-end mark is asked of the item only if the caller wants it; otherwise the entry
        // counts as near-end.
        const bool farEnd = farEndFromItem && item && item->IsFarEndCommand();
        auto f = std::make_unique<CPrgsActFailureStringObject>(name, command, error, static_cast<int>(fe), sb,
                                                               fault, write, farEnd);
        std::lock_guard<std::mutex> g(m_mutex);
        m_lastError = error;
        m_failures.push_back(std::move(f));
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

long CQelProgressActor::AddToFailureListAsReadError(CCfgObject* item, long error, unsigned fe, unsigned sb,
                                                    unsigned fault) {
    return AddCfg(item, error, fe, sb, fault, false);
}

long CQelProgressActor::AddToFailureListAsSendError(CCfgObject* item, long error, unsigned fe, unsigned sb,
                                                    unsigned fault) {
    return AddCfg(item, error, fe, sb, fault, true);
}

long CQelProgressActor::AddToFailureListAsDefaultError(CCfgObject* item, long error, unsigned fe, unsigned sb,
                                                       unsigned fault) {
    // The actor's last action decides the direction: 2 makes the entry a write, any other value a
    // read.
    return AddCfg(item, error, fe, sb, fault, m_lastAction == 2);
}

long CQelProgressActor::SafeAddToFailureListAsReadError(CCfgObject* item, long error, unsigned fe,
                                                        unsigned sb, unsigned fault) {
    // Sub-block and fault are passed twice: with 3 and 12 the command is expanded with 3 and 12,
    // and the entry is placed at sub-block 3, fault 12.
    return AddSafe(item, error, fe, sb, fault, static_cast<int>(sb), static_cast<int>(fault), false, true);
}

long CQelProgressActor::SafeAddToFailureListAsSendError(CCfgObject* item, long error, unsigned fe,
                                                        unsigned sb, unsigned fault) {
    return AddSafe(item, error, fe, sb, fault, static_cast<int>(sb), static_cast<int>(fault), true, true);
}

long CQelProgressActor::SafeAddToFailureListAsDefaultError(CCfgObject* item, long error, unsigned fe,
                                                           unsigned sb, unsigned fault) {
    return AddSafe(item, error, fe, sb, fault, static_cast<int>(sb), static_cast<int>(fault),
                   m_lastAction == 2, true);
}

long CQelProgressActor::SafeAddToFailureListAsReadErrorParam12(CCfgObject* item, long error, unsigned fe,
                                                               unsigned p1, unsigned p2) {
    // The parameters go into the command alone. With -1 for both sub-block and fault the entry is
    // placed at the unit, so a parameter of 3 is not mistaken for sub-block 3.
    return AddSafe(item, error, fe, p1, p2, -1, -1, false, false);
}

long CQelProgressActor::SafeAddToFailureListAsSendErrorParam12(CCfgObject* item, long error, unsigned fe,
                                                               unsigned p1, unsigned p2) {
    return AddSafe(item, error, fe, p1, p2, -1, -1, true, false);
}

// Finds the item by numbers, starting from any object of the model: its element, then unit,
// sub-block, fault and item id. If a step finds nothing, QEL_E_FAIL comes back and no entry is
// added. The entry is made by AddCfg and so points to the model's item.
long CQelProgressActor::AddFromModel(CQelVg* anyObject, long error, unsigned fe, unsigned itemId, unsigned sb,
                                     unsigned fault, bool write) {
    CQelNe* ne = anyObject ? dynamic_cast<CQelNe*>(anyObject->GetNodePtr()) : nullptr;
    CQelFe* unit = ne ? ne->FindFe(fe) : nullptr;
    if (!unit) return QEL_E_FAIL;
    CQelVg* object = unit;
    CQelSb* s = nullptr;
    if (sb != CFG_NO_PARAM) {
        s = unit->FindSb(sb);
        if (!s) return QEL_E_FAIL;
        object = s;
    }
    if (fault != CFG_NO_PARAM) {
        // A fault is searched only inside a sub-block, so a fault number given without a sub-block
        // fails.
        CQelFault* f = s ? s->FindFault(fault) : nullptr;
        if (!f) return QEL_E_FAIL;
        object = f;
    }
    CCfgObject* item = object->FindCfgItem(itemId);
    if (!item) return QEL_E_FAIL;
    return AddCfg(item, error, fe, sb, fault, write);
}

long CQelProgressActor::AddToFailureListAsReadError(CQelVg* anyObject, long error, unsigned fe,
                                                    unsigned itemId, unsigned sb, unsigned fault) {
    return AddFromModel(anyObject, error, fe, itemId, sb, fault, false);
}

long CQelProgressActor::AddToFailureListAsSendError(CQelVg* anyObject, long error, unsigned fe,
                                                    unsigned itemId, unsigned sb, unsigned fault) {
    return AddFromModel(anyObject, error, fe, itemId, sb, fault, true);
}

// Goes to the progress object's own actor and uses the copying variant, so the entry does not
// depend on the item's lifetime.
long CQelProgressInfo::AddReadErrorToFailureList(CCfgObject* item, long error, unsigned fe, unsigned sb,
                                                 unsigned fault) {
    return m_ownActor.SafeAddToFailureListAsReadError(item, error, fe, sb, fault);
}

long CQelProgressInfo::AddWriteErrorToFailureList(CCfgObject* item, long error, unsigned fe, unsigned sb,
                                                  unsigned fault) {
    return m_ownActor.SafeAddToFailureListAsSendError(item, error, fe, sb, fault);
}
