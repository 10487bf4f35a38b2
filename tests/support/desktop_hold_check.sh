# The desktop's hold while another program's server and desktop still run,
# as at the start of every run, where CTest's listing of the tests (or a
# slot's listing) leaves them for about a second. The holder must start only
# once they have gone, under a server of its own: otherwise the other
# program's desktop, closing, is taken for the desktop held. Sourced by
# wine-run, in a prefix of its own whose server is not running; prints what
# failed.
#   check_desktop_hold HOLDER
check_desktop_hold() {
    local holder=$1 record=$WINEPREFIX/.velmora-desktop status=0 tries other hold earlier= pid window process
    local most_tries=$((300 * ${VELMORA_SLOWDOWN:-1}))
    rm -f "$record"
    # The other program: a second holder, ended from outside as a crash would end it.
    setsid "$wine" "$holder" </dev/null >/dev/null 2>&1 &
    other=$!
    for ((tries = 0; tries < most_tries; ++tries)); do
        earlier=$(wine_desktop_window) && break
        sleep 0.1
    done
    if [ -z "$earlier" ]; then
        echo "The other program's desktop did not open on display $DISPLAY"
        end_other_program "$other"
        return 1
    fi
    hold_wine_desktop "$holder" &
    hold=$!
    # Two seconds at native speed: an unchecked hold takes the desktop in a
    # fraction of that.
    for ((tries = 0; tries < 20 * ${VELMORA_SLOWDOWN:-1}; ++tries)); do
        if [ -s "$record" ]; then
            echo "A desktop was taken as held while the other program's (process ${earlier#* }) still showed: holder, X window and process $(cat "$record")"
            status=1
            break
        fi
        sleep 0.1
    done
    end_other_program "$other"
    if ! wait "$hold"; then
        echo "No desktop was held once the other program's had closed"
        status=1
    elif read -r pid window process <"$record" && [ "$process" = "${earlier#* }" ]; then
        echo "The desktop taken as held is the other program's (process $process, X window $window)"
        status=1
    fi
    release_wine_desktop || status=1
    return "$status"
}

# Ends the other program's Wine process, quietly: the shell would report the kill.
end_other_program() {
    kill -KILL "$1"
    { wait "$1"; } 2>/dev/null || true
}
