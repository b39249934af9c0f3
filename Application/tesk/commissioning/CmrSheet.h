// The commissioning report wizard: the user ticks measurements, names the file, the measurement runs
// and every report item is read from the node, the report is previewed and written on Finish.
#pragma once
#include <memory>
#include <string>

#include "commissioning/CmrReport.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/WaitActors.h"
#include "ui/PropertySheet.h"

class CCrptPropertySheet;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// The base of the report pages: the grey picture frame at the left.
class CCrptPropertyPage : public fw::PropertyPage {
public:
    CCrptPropertyPage(int dialogId, CCrptPropertySheet& sheet);
    void SetPicture(int pictureId, int frameId);
    int PictureId() const { return m_picture; }

protected:
    // The column that the page fills.
    class QVBoxLayout* Column() const {
        return m_column;
    }
    CCrptPropertySheet& m_report;

private:
    int m_picture = 545;
    int m_frame = 1100;
    class QVBoxLayout* m_column = nullptr;
};

// Dialog 410: the measurements to tick.
class CCrptItemSelPropPage : public CCrptPropertyPage {
public:
    static constexpr int kList = 1001;
    explicit CCrptItemSelPropPage(CCrptPropertySheet& sheet);
    bool onInitDialog() override;
    bool onSetActive() override;
    int onWizardNext() override;
    QTreeWidget* List() const { return m_list; }

private:
    void FillMeasurementList();
    QTreeWidget* m_list = nullptr;
};

// Dialog 411: the file; its Next runs the measurement and reads the items.
class CCrptFileSelPropPage : public CCrptPropertyPage {
public:
    static constexpr int kEdit = 422;
    static constexpr int kBrowse = 421;
    explicit CCrptFileSelPropPage(CCrptPropertySheet& sheet);
    bool onSetActive() override;
    int onWizardBack() override;
    int onWizardNext() override;
    void OnBrowse();

private:
    void OnFileNameChange();
    // False when the run cannot go on (the start values could not be read).
    bool RunMeasurement();
    // Says which items the report shows not read after its read (result readResult), if any; the
    // items themselves only when the failure list has not named them.
    void TellUnread(long readResult, bool scanRan, bool itemsListed);
    QLineEdit* m_edit = nullptr;
    QPushButton* m_browse = nullptr;
    class QLabel* m_resetNote = nullptr;
    bool m_modified = false;
};

// Dialog 412: the report as it will be written.
class CCrptFilePreviewPropPage : public CCrptPropertyPage {
public:
    static constexpr int kText = 423;
    explicit CCrptFilePreviewPropPage(CCrptPropertySheet& sheet);
    bool onSetActive() override;
    bool onWizardFinish() override;
    QPlainTextEdit* Text() const { return m_text; }

private:
    QPlainTextEdit* m_text = nullptr;
};

class CCrptPropertySheet : public fw::PropertySheet {
public:
    explicit CCrptPropertySheet(QWidget* parent = nullptr);
    ~CCrptPropertySheet() override;

    // Makes the three pages and runs the wizard modally.
    int RunReportWizard();
    // The pages, added in wizard style (RunReportWizard does this first).
    void CreatePages();
    // The report as of now, also kept as the sheet's report text.
    std::string& BuildReportText(std::string& out);

    CCrptItemSelPropPage* ItemPage() const { return m_itemPage.get(); }
    CCrptFileSelPropPage* FilePage() const { return m_filePage.get(); }
    CCrptFilePreviewPropPage* PreviewPage() const { return m_previewPage.get(); }

    CCrptReportData data;
    CPrgs startRunner;
    CPrgs waitRunner;
    CPrgs itemRunner;
    CPrgsParsedCfgActor startActor;
    CPrgsWaitActor waitActor;
    CPrgsParsedCfgActor itemActor;
    std::string path;
    std::string text;
    // The pause between the counter reset and the start values (the node settles its counters).
    int settleMs = 5000;

private:
    std::unique_ptr<CCrptItemSelPropPage> m_itemPage;
    std::unique_ptr<CCrptFileSelPropPage> m_filePage;
    std::unique_ptr<CCrptFilePreviewPropPage> m_previewPage;
};

namespace tesk {
// Fills the main frame's commissioning-report seam.
void installCommissioningReport();
}  // namespace tesk
