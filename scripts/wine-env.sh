# The Wine that runs the programs of one width, said once for the tests, the
# demo and the benchmarks. Sourced by bash:
#   . scripts/wine-env.sh
#   use_wine i686|x86_64     sets $wine and $wineserver for that width, in the
#                            runtime VELMORA_RUNTIME names (wine8 unless set)
#   wine_prefix_ready PREFIX / make_wine_prefix PREFIX
#                            whether the private prefix is whole; makes it with
#                            the loader of that width
#   hold_wine_desktop HOLDER / release_wine_desktop
#                            the prefix's server and virtual desktop for a run
#   stop_wine_server         ends the prefix's server and its programs

# The runtimes the suite runs under; what differs between them is said here
# and nowhere else. wine8, Debian 12's Wine 8 with Wine's own Direct3D
# (wined3d), is what the test command, the demo and the benchmarks use. The
# others are what players run today, each run by scripts/test-runtimes.sh:
# Direct3D 9 from DXVK over Vulkan (Mesa's lavapipe here), and Debian 13's
# Wine 10, which runs in a Debian 13 root (VELMORA_RUNTIME_ROOT) through
# scripts/runtime-root/. Both Wines title the default virtual desktop
# differently ("Default - Wine desktop", "Wine Desktop"), so the hold looks
# for no title.
# DXVK marks Quensel.exe DPI-aware; at Wine's 96 dpi that changes nothing.
runtimes=(wine8 wine8-dxvk wine10 wine10-dxvk)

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

no_32bit_kernel_message="This machine's kernel executes no 32-bit programs (it runs 64-bit user code only)."

# How the shipped i686 programs run here: natively, or where the kernel
# executes no 32-bit code, under CPU emulation through scripts/emulate-i386.
# Sets $i686_runner to the command that runs a command so (none natively)
# and $i686_how to say which.
how_i686_runs() {
    if [ -n "${VELMORA_EMULATED:-}" ]; then
        i686_runner=()
        i686_how="under CPU emulation ($(qemu-i386 --version | sed -n '1s/ (.*//p')), the whole command run inside scripts/emulate-i386"
    elif runs_32bit_programs; then
        i686_runner=()
        i686_how="natively"
    else
        i686_runner=("$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/emulate-i386")
        i686_how="under CPU emulation ($(qemu-i386 --version | sed -n '1s/ (.*//p'), several times slower). $no_32bit_kernel_message"
    fi
}

use_wine() {
    wine_width=$1
    wine_runtime=${VELMORA_RUNTIME:-wine8}
    local bin
    case "$wine_runtime" in
    wine8 | wine8-dxvk) bin=/usr/lib/wine wine_root= ;;
    wine10 | wine10-dxvk)
        bin=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/runtime-root
        wine_root=${VELMORA_RUNTIME_ROOT:?the Debian 13 root of Wine 10}
        ;;
    *) echo "use_wine: no runtime $wine_runtime" >&2; return 1 ;;
    esac
    wineserver=$bin/wineserver
    case "$wine_width" in
    i686) wine=$bin/wine ;;
    x86_64) wine=$bin/wine64 ;;
    *) echo "use_wine: no width $wine_width" >&2; return 1 ;;
    esac
    # Each runtime has a prefix of its own beside the default one.
    prefix_suffix=${VELMORA_RUNTIME:+-$wine_runtime}
    dxvk=
    if [[ $wine_runtime == *-dxvk ]]; then
        # Debian 13's DXVK, from the root, under either Wine. Its logs would
        # land beside the programs, in the directories the tests compare.
        local bits=64
        [ "$wine_width" = x86_64 ] || bits=32
        dxvk=${VELMORA_RUNTIME_ROOT:?the Debian 13 root of DXVK}/usr/lib/dxvk/wine$bits
        export DXVK_LOG_PATH=none DXVK_LOG_LEVEL=none
        # Vulkan is lavapipe, named rather than found: under CPU emulation a
        # 32-bit Vulkan loader cannot list the drivers' folder (its readdir
        # fails with EOVERFLOW on ext4's 64-bit directory offsets), and DXVK
        # then ends the program. Debian 13 has one file for both widths.
        local driver=lvp_icd.json
        [ -n "$wine_root" ] || driver=lvp_icd.${wine_width}.json
        export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/$driver
    fi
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
    WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i || {
        # A full disk shows only as DLLs that would not load.
        echo "wineboot could not make the prefix $prefix ($(df -Pm "$(dirname "$prefix")" | awk 'NR == 2 { print $4 }') MB free on its file system)" >&2
        return 1
    }
    WINEPREFIX=$prefix "$wineserver" -w
    for font in "${dialog_fonts[@]}"; do
        cp "$wine_root/usr/share/wine/fonts/$font" "$prefix/drive_c/windows/Fonts/" || return 1
    done
    if [ -n "$dxvk" ]; then
        # DXVK's Direct3D 9 in the system folder of the prefix's width, taken
        # before Wine's own; the tests' per-program overrides still win. Wine
        # makes a 64-bit prefix wherever its 64-bit part is installed, even
        # for the 32-bit loader, and keeps the 32-bit DLLs there in syswow64.
        local system=system32
        [ "$wine_width" = x86_64 ] || [ ! -d "$prefix/drive_c/windows/syswow64" ] || system=syswow64
        cp "$dxvk/d3d9.dll.so" "$prefix/drive_c/windows/$system/d3d9.dll" || return 1
    fi
    set_prefix_settings "$prefix" || return 1
    touch "$prefix/.velmora-ready"
}

# Whether PREFIX was made whole: marked ready, its settings saved.
wine_prefix_ready() {
    [ -f "$1/.velmora-ready" ] && [ -z "$(unsaved_prefix_settings "$1")" ]
}

# The prefix's own settings, each as KEY|NAME|DATA under HKCU: a 1280x1024
# virtual desktop, set before any window opens, so Direct3D lists the
# standard modes (800 x 600, 1024 x 768) whatever the display; and DXVK's
# Direct3D 9 before Wine's where the runtime has it.
prefix_settings() {
    echo 'Software\Wine\Explorer|Desktop|Default'
    echo 'Software\Wine\Explorer\Desktops|Default|1280x1024'
    [ -z "$dxvk" ] || echo 'Software\Wine\DllOverrides|d3d9|native'
}

# The settings of prefix_settings that the user registry Wine saved in
# PREFIX lacks, one a line.
unsaved_prefix_settings() {
    local key name data
    while IFS='|' read -r key name data; do
        # Through the environment, which awk takes as it is: the file
        # doubles each backslash of a key.
        section="[${key//\\/\\\\}]" value="\"$name\"=\"$data\"" awk '
            /^\[/ { inside = $1 == ENVIRON["section"]; next }
            inside && $0 == ENVIRON["value"] { found = 1 }
            END { exit !found }' "$1/user.reg" || echo "$key|$name|$data"
    done < <(prefix_settings)
}

# Sets the prefix's settings and checks each in the registry Wine saved once
# its server ended: Wine once left a prefix without its virtual desktop, its
# `reg add` having said nothing, and Direct3D then listed other modes in
# every test after. A setting missing is set again, three times in all.
set_prefix_settings() {
    local prefix=$1 attempt setting key name data missing
    for attempt in 1 2 3 4; do
        mapfile -t missing < <(unsaved_prefix_settings "$prefix")
        [ ${#missing[@]} -eq 0 ] && return 0
        [ "$attempt" -lt 4 ] || break
        [ "$attempt" -eq 1 ] || echo "Wine lost a setting of the prefix $prefix (${missing[*]}); it is set again" >&2
        for setting in "${missing[@]}"; do
            IFS='|' read -r key name data <<<"$setting"
            WINEPREFIX=$prefix "$wine" reg add "HKCU\\$key" /v "$name" /d "$data" /f >/dev/null
        done
        WINEPREFIX=$prefix "$wineserver" -w
    done
    echo "The prefix $prefix lacks these settings after three tries: ${missing[*]}" >&2
    return 1
}

# The Unix process of Wine's desktop, explorer.exe, that an X window belongs
# to, told by its class (the desktop's title differs between Wine versions);
# fails for a window of any other program, and for one that does not name its
# process yet, as a window Wine has only just made may not.
desktop_process_of() {
    local properties process
    properties=$(xprop -id "$1" WM_CLASS _NET_WM_PID 2>/dev/null) || return 1
    grep -qi '"explorer\.exe"' <<<"$properties" || return 1
    process=$(sed -n 's/^_NET_WM_PID(CARDINAL) = //p' <<<"$properties")
    [ -n "$process" ] && echo "$process"
}

# The X window of the desktop a desktop_holder.exe is on, as it printed it to
# LOG; nothing while it has not.
holder_desktop_window() {
    sed -n 's/^desktop_holder: on the desktop in X window \(0x[0-9a-f]*\).*/\1/p' "$1"
}

# Starts the prefix's persistent server, then HOLDER (the desktop_holder.exe
# of this width), which opens Wine's virtual desktop and holds it until the
# server stops. Both start outside any job object of a program started later,
# so no job can hold or end them. The holder, the X window of its desktop and
# that desktop's process are recorded in the prefix for release_wine_desktop.
# The holder names the X window itself: the desktop of the listing before it
# can still show on the display, closing, while the holder opens its own, and
# the new desktop's X window may then get the closed one's id.
# A holder that ends before the desktop opens says why: its exit status and
# what Wine printed (kept in the prefix's .velmora-holder.log). It is started
# again, three times in all, as a test's own start that Wine lost is.
hold_wine_desktop() {
    local holder=$1 log=$WINEPREFIX/.velmora-holder.log tries window process pid attempt status
    "$wineserver" -p </dev/null >/dev/null 2>&1 || true # already running is fine
    for attempt in 1 2 3; do
        setsid "$wine" "$holder" </dev/null >"$log" 2>&1 &
        pid=$!
        # 30 seconds at native speed, stretched as the tests' waits are.
        for ((tries = 0; tries < 300 * ${VELMORA_SLOWDOWN:-1}; ++tries)); do
            window=$(holder_desktop_window "$log")
            if [ -n "$window" ] && process=$(desktop_process_of "$window"); then
                echo "$pid $window $process" >"$WINEPREFIX/.velmora-desktop"
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            echo "Wine's virtual desktop did not open on display ${DISPLAY:-(none)}; the holder is running, and it and Wine printed:" >&2
            cat "$log" >&2
            return 1
        fi
        status=0
        wait "$pid" || status=$?
        echo "The desktop holder ended with exit status $status before Wine's virtual desktop opened (start $attempt of 3); Wine printed:" >&2
        cat "$log" >&2
    done
    return 1
}

# Stops the prefix's server and every Wine process of the prefix, and fails
# when the desktop was not held for the whole run: the holder ended early, or
# the holder's X window is now another desktop process's or gone.
release_wine_desktop() {
    local record=$WINEPREFIX/.velmora-desktop pid= window= process= now_process= status=0
    [ -f "$record" ] && read -r pid window process <"$record"
    rm -f "$record"
    [ -z "$window" ] || now_process=$(desktop_process_of "$window") || now_process=
    if [ -z "$pid" ]; then
        echo "No desktop was held in $WINEPREFIX" >&2
        status=1
    elif ! kill -0 "$pid" 2>/dev/null; then
        echo "The desktop holder (process $pid) ended before the run did" >&2
        status=1
    elif [ "$now_process" != "$process" ]; then
        echo "Wine's virtual desktop was started again: X window $window belonged to desktop process $process at the start, to ${now_process:-none} at the end" >&2
        status=1
    else
        echo "Wine's virtual desktop was held throughout by process $pid, in X window $window"
    fi
    stop_wine_server
    return "$status"
}

# Ends the prefix's server and every Wine process of the prefix, gone before
# this returns, so that the next run cannot meet them dying.
stop_wine_server() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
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
