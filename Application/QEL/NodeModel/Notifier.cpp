/*
 * Keeps a list of listeners and passes each model change on to them. The mutex guards the list but
 * is free during the calls, because it is not recursive and a listener that registers from its
 * call would block itself.
 */
#include "NodeModel/Notifier.h"

#include <algorithm>

int CQelNotifier::Register(CQelNotificationIF* listener) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
    return 1;
}

int CQelNotifier::UnRegister(CQelNotificationIF* listener) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it == m_listeners.end()) return 0;
    m_listeners.erase(it);
    return 1;
}

void CQelNotifier::QelNotifyNodeModelChanged() {
    // A snapshot, so a listener may register or unregister from its own call.
    std::vector<CQelNotificationIF*> listeners;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        listeners = m_listeners;
    }
    // A listener removed after the copy was made is still called in this round.
    for (auto* l : listeners) l->QelNotifyNodeModelChanged();
}
