// The progress actors that run the second radio family's long channel operations under a
// progress window: reading the channel table, sending channel states, measuring noise and
// changing the channel spacing.
#pragma once
#include "NodeModel/ProgressInfo.h"

class COvraCore;
class CQelLumoFe;

// What the four actors share: the unit they work on and the link, both borrowed.
class CQelLumoProgressActor : public CQelProgressActor {
public:
    CQelLumoProgressActor(CQelLumoFe* unit, COvraCore* link) : m_unit(unit), m_link(link) {}

protected:
    CQelLumoFe* m_unit;
    COvraCore* m_link;
};

class CQelLumoCreateChannelDataProgressActor : public CQelLumoProgressActor {
public:
    using CQelLumoProgressActor::CQelLumoProgressActor;
    long ActRefresh(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override { return false; }
    bool IsRefreshNeeded() override { return true; }
    int GetNumberOfChannels() const { return m_channels; }

private:
    int m_channels = 0;
};

// Actors that run on send.
class CQelLumoSendActor : public CQelLumoProgressActor {
public:
    using CQelLumoProgressActor::CQelLumoProgressActor;
    bool IsSendNeeded() override { return true; }
    bool IsRefreshNeeded() override { return false; }
};

class CQelLumoSendChannelStatesProgressActor : public CQelLumoSendActor {
public:
    using CQelLumoSendActor::CQelLumoSendActor;
    long ActSend(CQelProgressInfo& progress) override;
};

class CQelLumoMeasureChannelNoisesProgressActor : public CQelLumoSendActor {
public:
    using CQelLumoSendActor::CQelLumoSendActor;
    long ActSend(CQelProgressInfo& progress) override;
};

class CQelLumoSetChannelSpacingProgressActor : public CQelLumoSendActor {
public:
    using CQelLumoSendActor::CQelLumoSendActor;
    long ActSend(CQelProgressInfo& progress) override;
};
