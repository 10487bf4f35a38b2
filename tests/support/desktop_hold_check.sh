# The desktop's hold while another program's server and desktop still run,
# as at the start of every run, where CTest's listing of the tests leaves
# them for about a second. The hold must end them and hold a desktop of its
# own: a desktop that closes would otherwise be taken for the one held.
# Sourced by wine-run, in a prefix of its own whose server is not running;
# prints what failed.
#   check_desktop_hold HOLDER
check_desktop_hold() {
    local holder=$1 record=$WINEPREFIX/.velmora-desktop status=0 tries other earlier= pid window process
    rm -f "$record"
    # The other program: a second holder.
    setsid "$wine" "$holder" </dev/null >/dev/null 2>&1 &
    other=$!
    for ((tries = 0; tries < 300 * ${VELMORA_SLOWDOWN:-1}; ++tries)); do
        earlier=$(wine_desktop_window) && break
        sleep 0.1
    done
    if [ -z "$earlier" ]; then
        echo "The other program's desktop did not open on display $DISPLAY"
        status=1
    elif ! hold_wine_desktop "$holder"; then
        echo "No desktop was held while another program's ran"
        status=1
    elif read -r pid window process <"$record" && [ "$process" = "${earlier#* }" ]; then
        echo "The desktop taken as held is the other program's (process $process, X window $window)"
        status=1
    elif kill -0 "$other" 2>/dev/null; then
        echo "The other program (process $other) still runs beside the desktop held"
        status=1
    fi
    # Ended, where the hold did not, and reaped quietly: the shell would report the kill.
    kill -KILL "$other" 2>/dev/null
    { wait "$other"; } 2>/dev/null
    release_wine_desktop || status=1
    return "$status"
}
