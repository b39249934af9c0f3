// What the model reads of the program's settings record (CRegistryInfo); the program hands an adapter.
#pragma once

class CQelSettingsIF {
public:
    virtual ~CQelSettingsIF() = default;
    // "SWDL continue"
    virtual bool GetSwdlContinue() const = 0;
    // "Version checking"
    virtual bool GetVersionChecking() const = 0;
    // "Version checking major"
    virtual bool GetVersionCheckingMajor() const = 0;
};
