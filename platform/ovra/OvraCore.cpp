#include "ovra/OvraCore.h"

struct COvraCore::Impl {
    int channel = 0;
};

COvraCore::COvraCore() : m_impl(std::make_unique<Impl>()) {}
COvraCore::~COvraCore() = default;

base::Result COvraCore::StartSyncronization() {
    return base::kOk;
}
base::Result COvraCore::InitializeT() {
    return base::kOk;
}
base::Result COvraCore::SetChannelNumber(int channel) {
    if (channel < 0 || channel > 9) return base::kBadArgument;
    m_impl->channel = channel;
    return base::kOk;
}
int COvraCore::GetChannelNumber() const {
    return m_impl->channel;
}
base::Result COvraCore::ConnectToNode(CString&, COvraFenkCSError*) {
    return ovra::kNotConnected;
}
base::Result COvraCore::ConnectToNode(CString&, int&, int&, COvraFenkCSError*) {
    return ovra::kNotConnected;
}
base::Result COvraCore::OpenT(CString&, COvraFenkCSError*) {
    return ovra::kNotConnected;
}
base::Result COvraCore::TestConT(CString&, int, CString&, BYTE*) {
    return ovra::kNotConnected;
}
base::Result COvraCore::CloseT() {
    return base::kOk;
}
base::Result COvraCore::ReopenConnection(int, int) {
    return ovra::kNotConnected;
}
base::Result COvraCore::ReOpenAndCheckConnection() {
    return ovra::kNotConnected;
}
base::Result COvraCore::SetFenkTunnelingMode(bool) {
    return base::kOk;
}
base::Result COvraCore::SendMenuCommand(int, const BYTE*, int, BYTE*, int*, int, int, int, int, int,
                                        COvraFenkCSError*, CString) {
    return ovra::kNotConnected;
}
base::Result COvraCore::NPHSendMenuCommand(int, const BYTE*, int, BYTE*, int*, int, int, int, int, int,
                                           COvraFenkCSError*) {
    return ovra::kNotConnected;
}
base::Result COvraCore::SendDatalinkCmd(int, const BYTE*, int, BYTE*, int*, COvraFenkCSError*) {
    return ovra::kNotConnected;
}
base::Result COvraCore::NPHSendDatalinkCmd(int, const BYTE*, int, BYTE*, int*, COvraFenkCSError*) {
    return ovra::kNotConnected;
}
CString COvraCore::GetWaypoint() const {
    return {};
}
int COvraCore::GetActualBaudRate() const {
    return -1;
}
bool COvraCore::GetCloseConnectionFlag() const {
    return false;
}
int COvraCore::GetAction() const {
    return 0;
}
void COvraCore::SetState(int) {}
void COvraCore::TurnOnFileLogFlag() {}
void COvraCore::TurnOffFileLogFlag() {}
int COvraCore::GetFileLogFlag() const {
    return 0;
}
base::Result COvraCore::AttachLogWindow(base::MessageTarget*) {
    return base::kOk;
}
base::Result COvraCore::DetachLogWindow() {
    return base::kOk;
}
base::Result COvraCore::LOG(const CString&) {
    return base::kOk;
}
base::Result COvraCore::MsgLogged() {
    return base::kOk;
}
void COvraCore::setLogSink(ovra::LogSink*) {}
base::Result COvraCore::AttachPrivilegeInterface(COvraPrivilegeInterface*) {
    return base::kOk;
}
base::Result COvraCore::ResetPrivilegeFaultHandler() {
    return base::kOk;
}
void COvraCore::setNodeChooser(ovra::NodeChooser) {}
