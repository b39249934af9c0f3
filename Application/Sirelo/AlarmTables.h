// The alarm tables held in the library: which alarms each unit type has, on which sub-blocks, whether
// each is On or Off, and each unit type's warning policy.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct _xmlDoc;

namespace sirelo {

extern const char* const kAlarmTableNormal;      // root "alarmNormal", mode 0
extern const char* const kAlarmTableSuppressed;  // root "alarmSuppressed", mode 1

struct AlarmEntry {
    int subBlock = 0;
    int alarmId = -1;
    std::string alarmName;
    bool state = true;  // On
};

enum class WarningPolicy { None = 0, All = 1, ProductList = 2, Parent = 3 };

struct XmlDocFree {
    void operator()(_xmlDoc* doc) const;
};
using XmlDocument = std::unique_ptr<_xmlDoc, XmlDocFree>;

// The table of a mode parsed anew; null when its text does not parse. Throws CTaskException
// "Alarm configuration selection not found" for a mode other than 0 or 1.
XmlDocument LoadAlarmTable(int mode);

std::vector<AlarmEntry> GetUnitAlarms(int mode, const std::string& unitType);
WarningPolicy GetWarningPolicy(int mode, const std::string& unitType);
bool IsWarningOffAllowed(const std::string& unitType, const std::string& productCode, const std::string& version,
                         int mode);
// True when an entry of list ("P30110.01_B1,...") names productCode and version is at least its revision.
bool MatchProductRevision(const std::string& list, const std::string& productCode, const std::string& version);

}  // namespace sirelo
