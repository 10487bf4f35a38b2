# The check of the desktop's hold (hold_wine_desktop, release_wine_desktop)
# for the case that once failed a run: another desktop shows on the display
# while the holder opens its own, as the closing desktop of CTest's listing
# can. Sourced by wine-run after scripts/wine-env.sh, in a prefix and on a
# display of its own:
#   check_desktop_hold HOLDER

# Waits until X window WINDOW is no desktop's, or is another process's than
# PROCESS; fails after 30 seconds at native speed.
wait_for_desktop_end() {
    local window=$1 process=$2 tries now
    for ((tries = 0; tries < 300 * ${VELMORA_SLOWDOWN:-1}; ++tries)); do
        now=$(desktop_process_of "$window") || return 0
        [ "$now" = "$process" ] || return 0
        sleep 0.1
    done
    echo "The desktop of process $process still shows in X window $window" >&2
    return 1
}

# The Unix processes of the desktop holders running in this prefix (not
# explorer's, whose command line names the holder it starts).
prefix_holders() {
    local process
    for process in $(pgrep -f 'desktop_holder\.exe'); do
        grep -qF /desktop= "/proc/$process/cmdline" 2>/dev/null && continue
        { tr '\0' '\n' <"/proc/$process/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$process"
    done
}

check_desktop_hold() {
    local holder=$1 log=$WINEPREFIX/.velmora-other-desktop.log tries other_window= other_process= \
        other_holder= pid window process status
    # The other desktop, named, held by a holder of its own, and told by the
    # title that names it ("VelmoraOther - Wine desktop", "Desktop" under
    # Wine 10): Wine 10 hands a program that explorer starts no output to
    # print to, and under load Wine once gave it the default desktop's size
    # instead of the one asked for.
    setsid "$wine" explorer /desktop=VelmoraOther "$holder" </dev/null >"$log" 2>&1 &
    for ((tries = 0; tries < 300 * ${VELMORA_SLOWDOWN:-1}; ++tries)); do
        other_window=$(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "VelmoraOther - Wine desktop".*/\1/Ip' | head -n 1)
        other_holder=$(prefix_holders)
        [ -n "$other_window" ] && [ -n "$other_holder" ] && other_process=$(desktop_process_of "$other_window") && break
        sleep 0.1
    done
    if [ -z "$other_process" ]; then
        echo "The other desktop did not open with its holder (holders here: ${other_holder:-none}); the display's windows:" >&2
        xwininfo -root -children 2>&1 | grep '^ *0x' >&2
        echo "Wine printed:" >&2
        cat "$log" >&2
        return 1
    fi
    echo "Another desktop shows: process $other_process, X window $other_window, held by process $other_holder"

    hold_wine_desktop "$holder" || return 1
    read -r pid window process <"$WINEPREFIX/.velmora-desktop"
    if [ "$window" = "$other_window" ] || [ "$process" = "$other_process" ]; then
        echo "The hold recorded the other desktop (process $process, X window $window)" >&2
        return 1
    fi
    # Its last program ended, Wine closes it, as the listing's closes.
    kill -KILL "$other_holder"
    wait_for_desktop_end "$other_window" "$other_process" || return 1
    echo "The other desktop closed; the release must find the held one whole:"
    release_wine_desktop || return 1

    # And the release must see a held desktop that ended.
    hold_wine_desktop "$holder" || return 1
    read -r pid window process <"$WINEPREFIX/.velmora-desktop"
    # The holder stopped first: under emulation one whose desktop had ended
    # outlived the server's end, connected to a new server and kept it running.
    kill -STOP "$pid"
    kill -KILL "$process"
    wait_for_desktop_end "$window" "$process" || return 1
    echo "The held desktop (process $process) ended; the release must fail:"
    status=0
    release_wine_desktop || status=$?
    if [ "$status" -eq 0 ]; then
        echo "The release found the desktop held throughout though its process was ended" >&2
        return 1
    fi
    echo "The desktop's hold was checked both ways"
}
