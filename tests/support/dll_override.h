#pragma once

#include <string>

// Tells Wine, for one program, to take a DLL from beside the program
// ("native") or to refuse to load it (""), until the object goes. Wine reads
// this when the program starts.
class DllOverride {
public:
    DllOverride(const std::string& program, const std::string& dll, const std::string& how);
    ~DllOverride();
    DllOverride(const DllOverride&) = delete;
    DllOverride& operator=(const DllOverride&) = delete;

private:
    std::string key_;
    std::string dll_;
};
