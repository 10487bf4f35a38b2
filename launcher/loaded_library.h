#pragma once

#include <windows.h>

#include <utility>

// A module loaded with LoadLibraryA, freed when the object goes.
class LoadedLibrary {
public:
    LoadedLibrary() = default;
    explicit LoadedLibrary(HMODULE module) : module_(module) {}
    LoadedLibrary(LoadedLibrary&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
    LoadedLibrary& operator=(LoadedLibrary&&) = delete;
    ~LoadedLibrary()
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    explicit operator bool() const { return module_ != nullptr; }
    HMODULE get() const { return module_; }

private:
    HMODULE module_ = nullptr;
};
