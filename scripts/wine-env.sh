# The Wine that runs the programs of one width, said once for the tests, the
# demo and the benchmarks. Sourced by bash:
#   . scripts/wine-env.sh
#   use_wine i686|x86_64     sets $wine and $wineserver for that width
#   make_wine_prefix PREFIX  the private prefix, made by the loader of that width

# Whether this machine's kernel executes 32-bit x86 programs: some run 64-bit
# user code only, and there no 32-bit Wine can start. Asked of the kernel
# with the smallest 32-bit program, one that exits at once.
runs_32bit_programs() {
    local probe status=0
    probe=$(mktemp)
    printf '\177ELF\1\1\1\0\0\0\0\0\0\0\0\0\2\0\3\0\1\0\0\0\124\200\4\10\64\0\0\0\0\0\0\0\0\0\0\0\64\0\40\0\1\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\0\200\4\10\0\200\4\10\135\0\0\0\135\0\0\0\5\0\0\0\0\20\0\0\270\1\0\0\0\61\333\315\200' >"$probe"
    chmod +x "$probe"
    "$probe" 2>/dev/null || status=$?
    rm -f "$probe"
    return "$status"
}

cannot_run_32bit_message="This machine's kernel does not execute 32-bit programs (it runs 64-bit user code only), so no 32-bit Wine can start the shipped i686 programs here."

use_wine() {
    wine_width=$1
    wineserver=/usr/lib/wine/wineserver
    case "$wine_width" in
    i686) wine=/usr/lib/wine/wine ;;
    x86_64) wine=/usr/lib/wine/wine64 ;;
    *) echo "use_wine: no width $wine_width" >&2; return 1 ;;
    esac
    export WINEDEBUG=-all
}

# The PE machine of a Windows program: i686 or x86_64, empty if none.
pe_width() {
    local header machine
    header=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
    [ -n "$header" ] || return 0
    machine=$(od -An -tx2 -j$((header + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
    case "$machine" in
    014c) echo i686 ;;
    8664) echo x86_64 ;;
    esac
}

# Wine's own Tahoma, so that "MS Shell Dlg" 8 pt has Windows' metrics (base
# units 6 x 13) and dialogs come out at their Windows size; Wine 8 never finds
# the copy in its data folder by itself. Marlett draws the title-bar buttons.
dialog_fonts=(tahoma.ttf tahomabd.ttf marlett.ttf)

make_wine_prefix() {
    local prefix=$1 font
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    # No Mono or Gecko: nothing here needs them and nothing may be downloaded.
    WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i
    WINEPREFIX=$prefix "$wineserver" -w
    for font in "${dialog_fonts[@]}"; do
        cp "/usr/share/wine/fonts/$font" "$prefix/drive_c/windows/Fonts/"
    done
    # A 1280x1024 virtual desktop, set before any window opens, so Direct3D
    # lists the standard modes (800 x 600, 1024 x 768) whatever the display.
    WINEPREFIX=$prefix "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
    WINEPREFIX=$prefix "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null
    WINEPREFIX=$prefix "$wineserver" -w
    touch "$prefix/.velmora-ready"
}

# Starts the prefix's persistent server and its virtual desktop, outside any
# job object of a program started later, so no job can hold or end them. A
# desktop process that ends before its window shows is started again.
start_wine_desktop() {
    "$wineserver" -p </dev/null >/dev/null 2>&1 || true # already running is fine
    local tries desktop=
    for ((tries = 0; tries < 300; ++tries)); do
        xwininfo -root -children 2>/dev/null | grep -q '"Default - Wine desktop"' && return 0
        if [ -z "$desktop" ] || ! kill -0 "$desktop" 2>/dev/null; then
            setsid "$wine" explorer.exe /desktop=Default,1280x1024 </dev/null >/dev/null 2>&1 &
            desktop=$!
        fi
        sleep 0.1
    done
    echo "Wine's virtual desktop did not open on display ${DISPLAY:-(none)}" >&2
    return 1
}

# A sample installation of the game in DIRECTORY (inside the prefix's drive
# C:, named WINDOWS_PATH there), as the demo and the benchmarks set it up: the
# programs of BIN, the sample program as the game "VLM.EXE", the three builds
# RVX_SSE.DLL, RVX_K3D.DLL and RVX_X87.DLL copied from the files given, an
# active library when a fourth is given, and the installation key.
#   make_sample_installation DIRECTORY WINDOWS_PATH BIN SSE K3D X87 [ACTIVE]
make_sample_installation() {
    local directory=$1 windows_path=$2 bin=$3
    mkdir -p "$directory"
    cp "$bin/Quensel.exe" "$bin/Velmora.exe" "$directory/"
    cp "$bin/sample_program.exe" "$directory/VLM.EXE"
    cp "$4" "$directory/RVX_SSE.DLL"
    cp "$5" "$directory/RVX_K3D.DLL"
    cp "$6" "$directory/RVX_X87.DLL"
    [ -z "${7:-}" ] || cp "$7" "$directory/RVX_87.DLL"
    local key='HKLM\Software\Tarsica Software\Velmora'
    "$wine" reg add "$key" /v Path /d "$windows_path" /f >/dev/null
    "$wine" reg add "$key" /v Version /d '1.00' /f >/dev/null
}
