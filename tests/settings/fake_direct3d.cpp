/*
 * Answers mode and check queries from containers a test fills beforehand, for the default adapter
 * alone. Modes are looked up by format, and the checks pass whatever the exclusion sets don't
 * list, so empty sets refuse no format.
 */
#include "fake_direct3d.h"

HRESULT FakeDirect3D::QueryInterface(REFIID, void** object)
{
    *object = nullptr;
    return E_NOINTERFACE;
}

bool FakeDirect3D::on_default_hal(UINT adapter, D3DDEVTYPE type)
{
    return adapter == D3DADAPTER_DEFAULT && type == D3DDEVTYPE_HAL;
}

UINT FakeDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    const auto found = modes.find(format);
    return adapter == D3DADAPTER_DEFAULT && found != modes.end()
               ? static_cast<UINT>(found->second.size())
               : 0;
}

HRESULT FakeDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode)
{
    const auto found = modes.find(format);
    if (adapter != D3DADAPTER_DEFAULT || found == modes.end() || index >= found->second.size())
        return D3DERR_INVALIDCALL;
    const Mode& listed = found->second[index];
    // Such a mode still counts in GetAdapterModeCount: with three modes and the second not
    // enumerating, the count is 3, index 1 fails and index 2 succeeds.
    if (!listed.enumerates)
        return D3DERR_NOTAVAILABLE;
    *mode = {listed.width, listed.height, listed.refresh_rate, listed.format};
    return D3D_OK;
}

HRESULT FakeDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                      D3DFORMAT, WINBOOL windowed)
{
    // Recorded before the verdict, so refused checks count too.
    ++device_type_checks;
    windowed_check_asked |= windowed != FALSE;
    // A windowed check fails whatever the formats.
    return on_default_hal(adapter, type) && !windowed && !without_back_buffer.count(display_format)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT FakeDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                        D3DRESOURCETYPE resource_type, D3DFORMAT format)
{
    // The usage must equal one flag exactly, so combined flags are refused. Render targets pass in
    // any format, because the set limits depth-stencil usage only.
    const bool usable = usage == D3DUSAGE_DEPTHSTENCIL ? !missing_depth_formats.count(format)
                                                       : usage == D3DUSAGE_RENDERTARGET;
    return on_default_hal(adapter, type) && resource_type == D3DRTYPE_SURFACE && usable
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT FakeDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                             D3DFORMAT, D3DFORMAT)
{
    // The verdict hangs on the display format; the other two formats are ignored.
    return on_default_hal(adapter, type) && !without_depth_match.count(display_format)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}
