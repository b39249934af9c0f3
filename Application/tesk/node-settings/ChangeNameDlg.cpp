/*
 * Builds dialogs that each edit one configuration item: a name or a threshold value. The
 * constructors create the controls under fixed ids and attach the item to a binder; exchange
 * passes the value between control and binder, and onOK closes the dialog only once updateData has
 * succeeded. The threshold dialogs share a base that lays out the rows and fills the range label,
 * while the derived classes supply the binder and the range text.
 */
#include "node-settings/ChangeNameDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgUInt.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OkCancelRow.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {
}  // namespace

// ---- change name

unsigned CChangeNameDlg::NameItemId(const std::string& unitType) {
    // The match is exact and case-sensitive, and several types may share an id: "TV" and "TRESK"
    // both give 1048, while "tv" falls through to 1003.
    static const std::vector<std::pair<const char*, unsigned>> table = {
        {"4x2M", 1073},         {"16x2M", 1198},   {"ORVU 19", 1048},     {"TRESK", 1048},
        {"ZentriVantor", 1094}, {"Cordane", 1094}, {"PolviVantor", 1124}, {"TV", 1048},
        {"DAV", 1288},          {"AUX", 1455},     {"TORM", 1455},
    };
    for (const auto& [type, id] : table)
        if (unitType == type) return id;
    return 1003;
}

CChangeNameDlg::CChangeNameDlg(int unit, int sb, const std::string& unitType, QWidget* parent)
    : fw::Dialog(kDialogId, parent), m_strUnitType(unitType) {
    setWindowTitle(QStringLiteral("Change Interface/SB Name"));
    auto* form = new QFormLayout;
    auto* type = new QLabel(this);
    auto* number = new QLabel(this);
    auto* name = new QLineEdit(this);
    addControl(kType, type);
    addControl(kNumber, number);
    addControl(kName, name);
    form->addRow(QStringLiteral("Type:"), type);
    form->addRow(QStringLiteral("Number:"), number);
    form->addRow(QStringLiteral("&Name:"), name);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(tesk::OkCancelRow(*this));
    // The unit type decides which item the binder edits. A negative sb wraps to a large unsigned
    // value in the cast, so -1 arrives as the same value as the last argument.
    m_name.AttachObject(tesk::cfgPageEnvironment().Model(), static_cast<unsigned>(unit), NameItemId(unitType),
                        static_cast<unsigned>(sb), static_cast<unsigned>(-1));
}

// Only stores the values; the labels show them when exchange next runs. The middle string is
// ignored.
void CChangeNameDlg::SetInfo(int number, const std::string&, const std::string& typeText) {
    m_nNumber = number;
    m_strType = typeText;
}

void CChangeNameDlg::exchange(fw::DataExchange& dx) {
    dx.text(kType, m_strType);
    // The number passes through a local string, so nothing the exchange does to it reaches
    // m_nNumber.
    std::string number = std::to_string(m_nNumber);
    dx.text(kNumber, number);
    m_name.DoDataExchange(&dx, kName, nullptr);
}

void CChangeNameDlg::onOK() {
    const std::string text = itemText(kName);
    if (text.empty()) {
        fw::interaction().message(tesk::NsString(tesk::IDS_NS_NAME_EMPTY), fw::kOk | fw::kIconError,
                                  tesk::kNsHelpContext, this);
        return;
    }
    // Validated before anything is stored: a refused name must not stay in the item.
    if (!updateData(true)) return;
    // Storing comes after the successful exchange, and m_strNewName is set only on this path, so
    // an empty or refused name leaves it as it was.
    m_name.SaveCtrlData();
    m_strNewName = text;
    tesk::cfgPageEnvironment().InvalidateReportView();
    endDialog(fw::IdOk);
}

// ---- thresholds

CChangeThresholdDlg::CChangeThresholdDlg(int dialogId, CCfgObject* item, const char* rangeFormat,
                                         QWidget* parent)
    : fw::Dialog(dialogId, parent), m_pItem(item) {
    setWindowTitle(QStringLiteral("Change Threshold Value"));
    auto* form = new QFormLayout;
    auto* name = new QLabel(this);
    addControl(kName, name);
    form->addRow(QStringLiteral("Threshold name:"), name);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The format decides the input control: with one, a line edit whose row label holds the raw
    // format until onInitDialog fills it in; with null, a combo box and no range label.
    if (rangeFormat) {
        auto* range = new QLabel(QString::fromLatin1(rangeFormat), this);
        addControl(kRange, range);
        auto* value = new QLineEdit(this);
        addControl(kValue, value);
        form->addRow(range, value);
    } else {
        auto* value = new QComboBox(this);
        addControl(kListValue, value);
        form->addRow(QStringLiteral("&Value:"), value);
    }
    layout->addLayout(tesk::OkCancelRow(*this));
}

std::string CChangeThresholdDlg::RangeText() const {
    return itemText(kRange);
}

bool CChangeThresholdDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    if (m_pItem) setItemText(kName, m_pItem->GetName());
    if (control<QLabel>(kRange)) {
        // The label's own text serves as the format and is then overwritten by the result, so this
        // works once per dialog. An empty result, such as from an item of the wrong type, leaves
        // the label alone and returns false.
        const std::string text = FormatRange(itemText(kRange));
        if (text.empty()) return false;
        setItemText(kRange, text);
    }
    return true;
}

void CChangeThresholdDlg::onOK() {
    if (updateData(true)) {
        // The page's item list shows the new value before the send.
        endDialog(fw::IdOk);
    }
    tesk::cfgPageEnvironment().InvalidateReportView();
}

namespace {
// The format is a runtime string, so the caller must pass arguments whose types match its
// conversions.
template <class... A>
std::string Format(const std::string& format, A... args) {
    // Allows 64 characters beyond the format's length, terminator included: a 23-character format
    // gets 87 bytes and yields at most 86 characters.
    std::vector<char> buf(format.size() + 64);
    const int n = std::snprintf(buf.data(), buf.size(), format.c_str(), args...);
    // snprintf returns the length it wanted to write, which can exceed the buffer; the minimum
    // keeps the copy within what was written. A negative return means failure and gives an empty
    // string.
    return n < 0
               ? std::string()
               : std::string(buf.data(), std::min<std::size_t>(static_cast<std::size_t>(n), buf.size() - 1));
}
}  // namespace

CChangeThresholdFloatDlg::CChangeThresholdFloatDlg(CCfgObject* item, QWidget* parent)
    : CChangeThresholdDlg(212, item, "&Value (%.2f...%.2f%s):", parent) {
    m_value.AttachObject(item);
}

void CChangeThresholdFloatDlg::exchange(fw::DataExchange& dx) {
    m_value.DoDataExchange(&dx, kValue, nullptr);
}

std::string CChangeThresholdFloatDlg::FormatRange(const std::string& format) const {
    auto* item = dynamic_cast<CCfgFloatLike*>(m_pItem);
    if (!item) return {};
    std::string unit;
    item->GetUnit(unit);
    // The limits go in as double, as %.2f requires: 0.5 and 12 with unit "V" give "&Value
    // (0.50...12.00V):".
    return Format(format, static_cast<double>(item->GetMin()), static_cast<double>(item->GetMax()),
                  unit.c_str());
}

template <class ItemT, class BinderT>
CChangeThresholdNumberDlg<ItemT, BinderT>::CChangeThresholdNumberDlg(int dialogId, CCfgObject* item,
                                                                     const char* rangeFormat, QWidget* parent)
    : CChangeThresholdDlg(dialogId, item, rangeFormat, parent), m_pSpin(new QSpinBox(this)) {
    addControl(kSpin, m_pSpin);
    m_pSpin->hide();
    m_value.AttachObject(item);
}

template <class ItemT, class BinderT>
bool CChangeThresholdNumberDlg<ItemT, BinderT>::onInitDialog() {
    const bool ok = CChangeThresholdDlg::onInitDialog();
    if (auto* item = dynamic_cast<ItemT*>(m_pItem)) {
        // QSpinBox takes int limits, so each limit is widened to long long first and then clamped:
        // an unsigned maximum of 4294967295 becomes 2147483647 instead of wrapping to -1.
        const auto clampInt = [](long long v) {
            return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
        };
        m_pSpin->setRange(clampInt(static_cast<long long>(item->GetMin())),
                          clampInt(static_cast<long long>(item->GetMax())));
    }
    return ok;
}

template <class ItemT, class BinderT>
std::string CChangeThresholdNumberDlg<ItemT, BinderT>::FormatRange(const std::string& format) const {
    auto* item = dynamic_cast<ItemT*>(m_pItem);
    if (!item) return {};
    std::string unit;
    item->GetUnit(unit);
    // The limits are passed in the item's own type, so rangeFormat must use conversions that fit
    // ItemT, signed or unsigned, followed by %s for the unit.
    return Format(format, item->GetMin(), item->GetMax(), unit.c_str());
}

// The template bodies live in this source file, so other sources can link only against the pairs
// instantiated here; a new item type needs its own line.
template class CChangeThresholdNumberDlg<CCfgInt, CCfgCtrlInt>;
template class CChangeThresholdNumberDlg<CCfgUInt, CCfgCtrlUInt>;

// The null format selects the combo box, which is why exchange uses kListValue and onInitDialog
// finds no range label to fill.
CChangeThresholdListDlg::CChangeThresholdListDlg(CCfgObject* item, QWidget* parent)
    : CChangeThresholdDlg(208, item, nullptr, parent) {
    m_value.AttachObject(item);
}

void CChangeThresholdListDlg::exchange(fw::DataExchange& dx) {
    m_value.DoDataExchange(&dx, kListValue, nullptr);
}
