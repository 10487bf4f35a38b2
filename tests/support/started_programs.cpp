/*
 * Finds a process's direct children in one snapshot of the system's processes, opens them all,
 * then waits for them in turn; children started after the snapshot are not waited for.
 */
#include "started_programs.h"

#include "scoped_win.h"

#include <tlhelp32.h>

#include <vector>

bool wait_for_programs_started_by(DWORD process_id, DWORD timeout_ms)
{
    std::vector<ScopedHandle> started;
    const ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID == process_id)
            started.emplace_back(OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID));
    }
    for (const ScopedHandle& program : started) {
        // A child that could not be opened is skipped. The timeout applies to each child
        // separately, so the waits can add up to more.
        if (program && WaitForSingleObject(program.get(), stretched(timeout_ms)) != WAIT_OBJECT_0)
            return false;
    }
    return true;
}
