/*
 * Sends recorded change sets to the system log: RecordChanges names the author and registers
 * LogChangeSet, which writes one ChangeLogLine for each value.
 */
#include "model/change_log.h"

#include "model/change_text.h"
#include "platform/log/system_log.h"

std::string ChangeLogLine(const reg::ChangeSet& set, const reg::ChangedValue& value) {
    const std::string adapter = AdapterOfKey(value.key);
    return "change set " + std::to_string(set.id) + " by " + set.user + " (uid " +
           std::to_string(set.uid) + "), " +
           (adapter.empty() ? std::string("service") : "adapter " + adapter) + ": " +
           ChangeLine(value);
}

void LogChangeSet(const reg::ChangeSet& set) {
    // The line count follows the values held in the set, so a set that carries none logs nothing.
    for (const reg::ChangedValue& value : set.values)
        logging::SystemLog(set.program, ChangeLogLine(set, value));
}

void RecordChanges(const std::string& program, const std::string& command) {
    reg::RecordChangesAs(reg::Author{program, command});
    reg::OnChangeRecorded(LogChangeSet);
}
