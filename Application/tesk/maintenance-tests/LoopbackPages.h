// The pages of the loopback window: one per indoor unit, outdoor unit, protected hop and TORM
// plug-in unit. Each button is bound to one loop; pressing it changes the loop item in the model,
// the window's Send writes it.
#pragma once
#include <utility>
#include <QPoint>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "NodeModel/LoopbackPage.h"

class CCfgObject;
class COvraCore;
class CQel;
class CQelFe;
class CStrategyOperatingMode;
class CTstCore;
class CTstLoopback;
class CTstLoopbackCore;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class CTstLoopbackPropPage;

// A two-state loop button.
class CTstLoopButton : public QToolButton, public CToggledImageButtonIF {
public:
    CTstLoopButton(int id, QWidget* parent);
    int GetControlId() const override { return m_nId; }
    void SetControlId(int id) override { m_nId = id; }
    int GetBitmapId() const override { return m_nBitmap; }
    void LoadBitmapResource(int id, bool) override { m_nBitmap = id; }
    void SetStateValue(int value) override { m_nState = value; }
    // Marks the button as showing a loop whose item was not read (neither on nor off).
    void ShowNotRead(bool notRead);
    bool IsShownNotRead() const;
    static constexpr const char* kNotReadProperty = "notRead";

    CTstLoopback* m_pLoop = nullptr;
    int m_nRequested = -1;  // node attribute the button asks for; -1 a plain toggle
    QToolButton* m_pIndicator = nullptr;
    int m_nGroup = 0;     // tributary row, 0 for none
    int m_nPosition = 0;  // place in its row

private:
    int m_nId;
    int m_nBitmap = -1;
    int m_nState = 0;
};

// What the pages share in one window.
struct CTstLoopbackShared {
    // Shared by every page; the view and the pages hold it, none deletes it for the others.
    std::shared_ptr<CStrategyOperatingMode> strategy;
    // Indoor-unit buttons linked with the button at the same place on the other indoor-unit page.
    std::map<CTstLoopButton*, CTstLoopButton*> links;
    bool linkOn = false;
    QCheckBox* linkBox = nullptr;  // the first indoor-unit page's "Link loopbacks in IUA and IUB"
    // A button was pressed; the view decides which pages act on it.
    std::function<void(CTstLoopbackPropPage*, CTstLoopButton*)> toggled;
};

struct CTstLoopbackEnv {
    CQel* root = nullptr;
    COvraCore* link = nullptr;
    CTstCore* engine = nullptr;
    CTstLoopbackCore* core = nullptr;
    CTstLoopbackShared* shared = nullptr;
};

class CTstLoopbackPropPage : public QWidget, public CTstLoopbackPageIF {
public:
    CTstLoopbackPropPage(CQelFe* unit, const CTstLoopbackEnv& env);
    ~CTstLoopbackPropPage() override;

    // Title: slot name, colon, unit type.
    virtual std::string Title();
    // Creates and fills the page's container and starts its scanner; false when none was made.
    bool CreateContainer(int scanInterval);
    int GetContainer() const { return m_nContainer; }

    virtual bool IsIUPage() const { return false; }
    virtual bool IsOUPage() const { return false; }
    virtual bool IsProtHopPage() const { return false; }
    virtual bool IsTormPage() const { return false; }
    // Runs on the refresh worker: disables what cannot be reached, and the refresh leaves its items.
    virtual void UpdateAvailability() {}
    // Shows (or hides) the hop status of the page's radios, from the scanned node status.
    virtual void ShowAlarmState(bool) {}
    virtual CCfgObject* GetFarEndTimeoutItem() { return m_pFarTimeout; }
    int GetFarHop() const;
    // The far node's control timeout is its own item: the hop picks the node, the unit inside it
    // is the node itself, for the read, the side bar and the send alike.
    static constexpr unsigned kFarTimeoutUnit = 0;

    // Every bound button shows its loop's state in the model.
    void RefreshButtons();
    // A button was pressed: its indicator flips and its loop is toggled in the model.
    virtual void OnButtonToggled(CTstLoopButton* button);
    // The linked page's side of a press.
    void SetLinkedButtonState(CTstLoopButton* button, bool state);
    // Loops that are on in the model but not sent yet are turned off again.
    void UndoUnsentLoops();

    std::vector<CTstLoopButton*> Buttons() const;
    const std::vector<CTstLoopButton*>& PairButtons() const { return m_pairs; }
    // Reads the far-end timeout item once; runs on the refresh worker.
    void ReadFarEndTimeoutOnce();
    // True the first time the page is shown: its far-end timeout is read then.
    bool FirstFarTimeoutShow() { return !std::exchange(m_bFarTimeoutShown, true); }
    CTstLoopButton* ButtonAt(int group, int position) const;
    CQelFe* Unit() const { return m_pUnit; }

    // CTstLoopbackPageIF
    CQelFe* GetUnit() override { return m_pUnit; }
    int GetSecondUnitFe() override { return m_nSecondFe; }
    bool SetLabel(int index, const std::string& text) override;
    void DestroyLabel(int index) override;
    void DestroyItem(int id) override;
    void SetItemText(int id, const std::string& text) override;
    bool HasRoleControl() override { return m_pRole != nullptr; }
    void SetRoleText(const std::string& text) override;
    CToggledImageButtonIF* GetPairButton(int kind, int index) override;
    CToggledImageButtonIF* GetPositionButton(int, int) override { return nullptr; }
    void MapButton(CToggledImageButtonIF* button, CTstLoopback* loopback) override;
    void ExchangeButton(CDataExchange*, CToggledImageButtonIF*) override {}
    void ExchangeItem(CDataExchange*, int) override {}
    void ExchangeControl(CDataExchange*, int, CTstPageControl*) override {}
    void ExchangeCheck(CDataExchange*, int, int*) override {}
    CTstPageControl* ModeTwoControl() override { return nullptr; }
    int* ModeTwoCheckValue() override { return &m_nModeTwoCheck; }
    int AddBusLoopback(int connection, int bfiCode, int unit, const std::string& title) override;
    void AddFarEndTormLoopbacks(int a, int b, int c, int d) override;
    void SetUnit1(int list, int fe) override;
    void SetUnit2(int list, int fe) override;
    void SetUnit3(int list, int fe) override;
    void FinishLoopbacks1() override;
    void FinishLoopbacks2() override;

protected:
    // The page kind's loop groups; the container exists.
    virtual void BuildGroups() = 0;
    CStrategyOperatingMode* Strategy() const { return m_env.shared ? m_env.shared->strategy.get() : nullptr; }
    int NewList();
    // A row of buttons for the loops of a list (all, or those of the given indexes), with requested
    // values when given, in a box of the page.
    std::vector<CTstLoopButton*> AddRow(const std::string& title, int list, int group, bool indicators,
                                        const std::vector<int>& requested = {}, const std::set<int>& indexes = {});
    // A bus row whose tributaries a row above already loops (the node reports the same connection for
    // both): its buttons are shown and stay disabled.
    void AddHeldElsewhereRow(const std::string& title, int group);
    void Bind(CTstLoopButton* button, CTstLoopback* loop);
    // Reads one item of unit to see that the unit answers; runs on the refresh worker. answer: the
    // node's answer to the read, 0 where nothing was asked.
    bool IsUnitReachable(unsigned unit, long& answer);
    // answer: the result of the hop's state read, 0 where nothing was asked.
    bool IsHopUp(long& answer);
    // Buttons found unavailable by the refresh under way (on its worker): it leaves their items
    // unread; the UI thread applies them.
    // why < 0: the check that found them out of reach failed; their items are listed with reason.
    void SetUnavailable(const std::vector<CTstLoopButton*>& buttons, long why, const std::string& reason);
    // The unit's two radio loop buttons, in a box of the page.
    std::vector<CTstLoopButton*> AddRadioLoops(unsigned unit, const std::string& title);
    void MakeFarEndTimeout();

    CQelFe* m_pUnit;
    CTstLoopbackEnv m_env;
    int m_nContainer = -1;
    int m_nSecondFe = -1;
    int m_nTarvexList = -1;
    int m_nModeTwoCheck = 0;
    QVBoxLayout* m_pBody;
    QLabel* m_pRole = nullptr;
    QLabel* m_pLabels;
    QLabel* m_pBottom;
    std::map<int, std::string> m_labels;
    std::vector<CTstLoopButton*> m_pairs;  // indoor unit: four pairs
    std::vector<CTstLoopButton*> m_buttons;
    std::mutex m_unavailableMutex;
    std::set<CTstLoopButton*> m_unavailable;
    std::unique_ptr<CCfgObject> m_farTimeout;
    CCfgObject* m_pFarTimeout = nullptr;
    void ShowLabels();
    void Pressed(CTstLoopButton* button);
    bool m_bFarTimeoutRead = false;
    bool m_bFarTimeoutShown = false;
};

class CTstLoopbackIUPage : public CTstLoopbackPropPage {
public:
    using CTstLoopbackPropPage::CTstLoopbackPropPage;
    ~CTstLoopbackIUPage() override;
    bool IsIUPage() const override { return true; }

protected:
    void BuildGroups() override;
};

class CTstLoopbackOUPage : public CTstLoopbackPropPage {
public:
    using CTstLoopbackPropPage::CTstLoopbackPropPage;
    bool IsOUPage() const override { return true; }
    void UpdateAvailability() override;
    void ShowAlarmState(bool on) override;
    QLabel* HopStatus() const { return m_pHopStatus; }
    const std::vector<CTstLoopButton*>& RadioButtons() const { return m_radio; }
    const std::vector<CTstLoopButton*>& TributaryButtons() const { return m_tributaries; }

protected:
    void BuildGroups() override;
    std::vector<CTstLoopButton*> m_radio;
    // The radio loop buttons of each unit of the page (both of a protected pair): each unit is checked
    // on its own before its loops are read.
    std::vector<std::pair<unsigned, std::vector<CTstLoopButton*>>> m_radioOfUnit;
    std::vector<CTstLoopButton*> m_tributaries;
    QLabel* m_pHopStatus = nullptr;
    enum class Hop { Down, Up, NotRead };
    // Up when either radio of the page says so; down only when each radio's scanned state says so.
    Hop HopByStatus();
};

class CTstLoopbackProtHopPage : public CTstLoopbackOUPage {
public:
    CTstLoopbackProtHopPage(CQelFe* unit, int partner, const CTstLoopbackEnv& env);
    bool IsOUPage() const override { return false; }
    bool IsProtHopPage() const override { return true; }
    std::string Title() override { return "Protected Hop"; }
    void OnButtonToggled(CTstLoopButton* button) override;

protected:
    void BuildGroups() override;
    QCheckBox* m_pLinkBox = nullptr;
};

// Far-end TORM units of the two hops as the far nodes report them (unit number, or <= 0 for none).
struct CTstTormFarUnits {
    int hop1Tarvex1 = -1;
    int hop1Tarvex2 = -1;
    int hop2Tarvex1 = -1;
    int hop2Tarvex2 = -1;
};

// The far-end button a hop's connection line ends on; 0 when the hop has no far TORM.
int TormLineTarget(const CTstTormFarUnits& far, int hop);
// The icon a status static shows: hop status statics up or down, the note icon, or none (0).
int StatusIconFor(int staticId, bool hopUp);
// The icon of a hop status static whose hop no status scan has read: the neutral note icon.
constexpr int kHopNotReadIcon = 256;

// The TORM page's diagram: buttons and port icons at fixed places, connection lines beneath them.
class CTstTormDiagram : public QWidget {
public:
    explicit CTstTormDiagram(QWidget* parent);
    CTstLoopButton* Button(int id) const;
    QLabel* PortIcon(int port) const { return port == 1 ? m_pPort1 : m_pPort2; }
    QLabel* GroupLabel(int hop) const { return hop == 1 ? m_pFar1 : m_pFar2; }
    void SetFarUnits(const CTstTormFarUnits& far);
    // The two points each line runs through after its start; empty for a hop without line.
    std::vector<QPoint> LinePath(int hop) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::map<int, CTstLoopButton*> m_buttons;
    QLabel* m_pPort1;
    QLabel* m_pPort2;
    QLabel* m_pFar1;
    QLabel* m_pFar2;
    CTstTormFarUnits m_far;
};

class CTstLoopTormPage : public CTstLoopbackPropPage {
public:
    // note: what was not read, shown above the diagram; farEnd false leaves the far-end TORM loops
    // to the other TORM page of the window.
    CTstLoopTormPage(CQelFe* unit, const CTstLoopbackEnv& env, const std::string& note = {}, bool farEnd = true);
    bool IsTormPage() const override { return true; }
    std::string Note() const { return m_note; }
    void AddFarEndTormLoopbacks(int a, int b, int c, int d) override;
    void ShowAlarmState(bool on) override;
    CTstTormDiagram* Diagram() const { return m_pDiagram; }

protected:
    void BuildGroups() override;
    // Binds the loops of a list to the buttons in order, keeping only the given loop indexes.
    void MapList(int list, const std::vector<int>& ids, const std::set<int>& indexes);
    CTstTormDiagram* m_pDiagram;
    std::string m_note;
    bool m_farEnd;
};
