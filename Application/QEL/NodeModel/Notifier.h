// Model-change listeners: told after the unit tree was rebuilt, in registration order.
#pragma once
#include <mutex>
#include <vector>

class CQelNotificationIF {
public:
    virtual void QelNotifyNodeModelChanged() {}
    virtual ~CQelNotificationIF() = default;
};

class CQelNotifier : public CQelNotificationIF {
public:
    // 1 always; a listener is kept once.
    int Register(CQelNotificationIF* listener);
    // 1 when removed, 0 when it was not registered.
    int UnRegister(CQelNotificationIF* listener);
    void QelNotifyNodeModelChanged() override;

private:
    std::mutex m_mutex;
    std::vector<CQelNotificationIF*> m_listeners;
};
