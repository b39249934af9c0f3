/*
 * Builds the table that routes a command's text to the handlers that may answer it. Each entry
 * pairs a text prefix with a handler, and an empty prefix lets its handler see every command that
 * gets that far. A handler returning nothing passes the command to the next matching entry, so
 * several can share a prefix and compare the rest of the text, the unit or the stored values
 * themselves. What they share is the node's State, passed to each call.
 */
#include "nodesim/src/handlers/Handlers.h"
#include "nodesim/src/handlers/alarm_config_handlers.h"
#include "nodesim/src/handlers/alarm_handlers.h"
#include "nodesim/src/handlers/cco_handlers.h"
#include "nodesim/src/handlers/diag_handlers.h"
#include "nodesim/src/handlers/family_handlers.h"
#include "nodesim/src/handlers/far2_handlers.h"
#include "nodesim/src/handlers/far_handlers.h"
#include "nodesim/src/handlers/mgmt_handlers.h"
#include "nodesim/src/handlers/pm_handlers.h"
#include "nodesim/src/handlers/radio_handlers.h"
#include "nodesim/src/handlers/sw_banks.h"
#include "nodesim/src/handlers/tables_handlers.h"
#include "nodesim/src/handlers/test_handlers.h"

namespace sim {

// The one list of command families. A new family: a handler file and one line here.
std::vector<HandlerEntry> allHandlers() {
    // Order decides who answers. parameterStore never passes a command on, refusing with '?' what
    // it can't place, so an entry after it would never be reached. siteTexts must precede it: with
    // only "k:4,6,0" stored, parameterStore would take the read "m:4,6,0" as a write of "0" to
    // that key. farEnd relies on its prefix, as it parses from offset 7, the length of "k:20,1,",
    // without checking the text before it.
    return {
        {"k:6,6,1,", handlers::alarmRaising},
        {"m:6,6,1,", handlers::alarmRaising},
        {"m:4,20,", handlers::productCodeMenu},
        {"m:6,5,", handlers::busPower},
        {"k:6,5,", handlers::busPower},
        {"m:6,5,", handlers::busInUse},
        {"k:6,5,", handlers::busInUse},
        // Loops and forced controls end on the node's clock before anything reads them.
        {"k:7,1,400,", handlers::pmCommands},
        {"k:8,200,3,", handlers::pmCommands},
        {"k:5,", handlers::testControls},
        {"m:5,1", handlers::testControls},
        {"m:9,5,", handlers::internalTests},
        {"k:9,5,", handlers::internalTests},
        {"m:5,1", handlers::internalTests},
        {"k:6,1,2,1,", handlers::controlTimeoutUnit},
        {"m:6,1,2,1,", handlers::controlTimeoutUnit},
        {"", handlers::hopSettings},
        {"k:", handlers::vamoModule},
        {"k:20,1,", handlers::farEnd},
        {"k:15,", handlers::pmCommands},
        {"k:8,3,121", handlers::pmCommands},
        {"m:8,2,", handlers::pmCommands},
        {"k:20,2,", handlers::farAlarmStatus},
        {"k:20,", handlers::farManager},
        {"", handlers::softwareBanks},
        {"m:4,1", handlers::femType},
        {"", handlers::plugInDefaults},
        {"", handlers::radioCommands},
        {"k:9,5,1,1,", handlers::fadingMargin},
        {"m:4,1", handlers::nodeType},
        {"k:4,1", handlers::nodeType},
        {"k:4,20,", handlers::unitVersion},
        {"", handlers::diagnosticReads},
        {"k:", handlers::faultHistory},
        {"", handlers::tarvexReads},
        {"", handlers::loopbackCommands},
        {"k:6,2,1,1", handlers::equipmentStructure},
        {"m:6,2,2,", handlers::unitInstall},
        {"", handlers::unitServices},
        {"m:10,", handlers::privilege},
        {"k:6,2,200,3,4,1,", handlers::managementPassword},
        {"m:11,2", handlers::reset},
        {"m:5,1", handlers::normalState},
        {"k:14,6,", handlers::ccoCommands},
        {"k:", handlers::alarmCommands},
        {"", handlers::tableCommands},
        {"", handlers::auxCommands},
        {"k:7,200,1", handlers::familyStatus},
        {"", handlers::familyItems},
        {"m:4,", handlers::siteTexts},
        {"", handlers::parameterStore},
    };
}

}  // namespace sim
