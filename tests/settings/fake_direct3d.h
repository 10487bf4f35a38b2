#pragma once

#include <windows.h>

#include <d3d9.h>

#include <map>
#include <set>
#include <vector>

// A Direct3D 9 that reports the modes and check results a test sets up, for
// the cases a real adapter cannot produce. Only what the settings dialog asks
// is answered; everything else is refused.
class FakeDirect3D : public IDirect3D9 {
public:
    struct Mode {
        UINT width;
        UINT height;
        UINT refresh_rate;
        D3DFORMAT format;
        bool enumerates = true;
    };

    // The modes of each format, in enumeration order.
    std::map<D3DFORMAT, std::vector<Mode>> modes;
    // Display formats that no back-buffer format can be used with.
    std::set<D3DFORMAT> without_back_buffer;
    // Display formats whose depth-stencil formats match no render target.
    std::set<D3DFORMAT> without_depth_match;
    // Depth-stencil formats the adapter lacks.
    std::set<D3DFORMAT> missing_depth_formats;
    // How many device-type checks were asked, and whether any was windowed.
    int device_type_checks = 0;
    bool windowed_check_asked = false;

    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(RegisterSoftwareDevice)(void*) override { return D3DERR_NOTAVAILABLE; }
    STDMETHOD_(UINT, GetAdapterCount)() override { return 1; }
    STDMETHOD(GetAdapterIdentifier)(UINT, DWORD, D3DADAPTER_IDENTIFIER9*) override
    {
        return D3DERR_NOTAVAILABLE;
    }
    STDMETHOD_(UINT, GetAdapterModeCount)(UINT adapter, D3DFORMAT format) override;
    STDMETHOD(EnumAdapterModes)(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override;
    STDMETHOD(GetAdapterDisplayMode)(UINT, D3DDISPLAYMODE*) override { return D3DERR_NOTAVAILABLE; }
    STDMETHOD(CheckDeviceType)(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                               D3DFORMAT back_buffer_format, WINBOOL windowed) override;
    STDMETHOD(CheckDeviceFormat)(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format, DWORD usage,
                                 D3DRESOURCETYPE resource_type, D3DFORMAT format) override;
    STDMETHOD(CheckDeviceMultiSampleType)(UINT, D3DDEVTYPE, D3DFORMAT, WINBOOL, D3DMULTISAMPLE_TYPE,
                                          DWORD*) override
    {
        return D3DERR_NOTAVAILABLE;
    }
    STDMETHOD(CheckDepthStencilMatch)(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                      D3DFORMAT render_target_format, D3DFORMAT depth_format) override;
    STDMETHOD(CheckDeviceFormatConversion)(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override
    {
        return D3DERR_NOTAVAILABLE;
    }
    STDMETHOD(GetDeviceCaps)(UINT, D3DDEVTYPE, D3DCAPS9*) override { return D3DERR_NOTAVAILABLE; }
    STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT) override { return nullptr; }
    STDMETHOD(CreateDevice)(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                            IDirect3DDevice9**) override
    {
        return D3DERR_NOTAVAILABLE;
    }

private:
    static bool on_default_hal(UINT adapter, D3DDEVTYPE type);
};
