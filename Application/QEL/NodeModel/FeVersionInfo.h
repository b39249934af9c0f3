// Version text of a unit: product code, one blank, version.
#pragma once
#include <cstdint>
#include <string>

class COvraCore;
class CQelProgressInfo;

class CQelFeVersionInfo {
public:
    virtual ~CQelFeVersionInfo() = default;
    virtual long GetVersion(std::string& version) {
        version = m_version;
        return 0;
    }
    // Units that can ask the node override this; the base knows nothing.
    virtual long ReadVersionFromNode(COvraCore* link, std::uint8_t* buffer, std::string& version) {
        version.clear();
        return 0;
    }
    virtual long SelectVersion(const std::string& version) {
        m_version = version;
        return 0;
    }

protected:
    std::string m_version;
};

// Far-end units: a version of their own and a read that reports progress.
class CQelFeVersionInfoEx : public CQelFeVersionInfo {
public:
    long GetVersion(std::string& version) override {
        version = m_versionEx;
        return 0;
    }
    long SelectVersion(const std::string& version) override {
        m_versionEx = version;
        return 0;
    }
    long ReadVersionFromNode(COvraCore* link, std::uint8_t* buffer, std::string& version) override;
    virtual long ReadVersionFromNode(COvraCore* link, std::uint8_t* buffer, CQelProgressInfo& progress,
                                     std::string& version) {
        version.clear();
        return 0;
    }

private:
    std::string m_versionEx;
};
