#!/bin/sh
# Checks what ships from the programs' files alone, with binutils' objdump on
# the host (no Wine), by the rules of the build's width: i686, the shipped
# programs, for Windows 98 SE on any processor from the Pentium on; x86_64
# for the first 64-bit Windows on the first x86-64 processors.
#   check_programs.sh headers OBJDUMP WIDTH IMPORT_LIST PROGRAM "DLL ..." [PROGRAM "DLL ..."]...
#     a Windows GUI program of the width, with the header fields the oldest
#     loader of the width reads and no time stamp; importing exactly the
#     listed DLLs, so nothing from the compiler and never Direct3D, and from
#     them only functions in IMPORT_LIST
#   check_programs.sh instructions OBJDUMP WIDTH PROGRAM...
#     no instruction in the code the processors of the width may lack,
#     named with its address
set -eu
# The time stamp is read back in this zone.
export TZ=UTC0
check=$1 objdump=$2 width=$3
shift 3
case "$width" in
i686)
    format=pei-i386 subsystem_version=4.0
    # Past the Pentium: the Pentium Pro's conditional moves and compares, its
    # long NOPs and fast system calls, and MMX, SSE and 3DNow!, whose
    # instructions name their registers or are the few listed without them.
    mnemonics='^(cmov|fcmov|fu?comip?$|nop[wl]$|sys(enter|exit|call|ret)$|emms$|femms$|prefetch|[slm]fence$|ldmxcsr$|stmxcsr$|movnti$|clflush$|maskmovq$|fxsave|fxrstor|rdpmc$)'
    registers='%[xyz]?mm[0-9]'
    ;;
x86_64)
    format=pei-x86-64 subsystem_version=5.2
    # Past the first x86-64 processors (SSE2): SSE3 and later, AVX, 3DNow!,
    # and the single instructions of later extensions. Not TZCNT: compilers
    # write it for a BSF of a value that is never zero, as which the older
    # processors run it.
    mnemonics='^(fisttp|lddqu|movddup|movs[hl]dup|addsubp|h(add|sub)p|monitor|mwait|pshufb|palignr|ph(add|sub)|pabs|pmaddubsw|pmulhrsw|psign|p?blend|ptest|round[ps]|dpp|insertps|extractps|pinsr[bdq]|pextr[bdq]|pmov[sz]x|pmuldq|pmulld|pcmpeqq|pcmpgtq|pcmp[ei]str|packusdw|pmin(s[bd]|u[wd])|pmax(s[bd]|u[wd])|phminposuw|mpsadbw|movntdqa|crc32|popcnt|lzcnt|movbe|andn|bextr|bls|bzhi|mulx|pdep|pext$|rorx|s[ah][rl]x|cmpxchg16b|femms|pf|pi2f|pavgusb|pmulhrw|pswapd|prefetchw|v[a-z])'
    registers='%[yz]mm[0-9]|%k[0-7]'
    ;;
*) echo "check_programs.sh: no width $width" >&2; exit 2 ;;
esac
status=0

check_headers() {
    import_list=$1
    shift
    sorted() { printf '%s\n' "$@" | sort -f | tr '\n' ' '; }
    while [ $# -ge 2 ]; do
        program=$1 expected=$2
        shift 2
        headers=$("$objdump" -p "$program")
        field() { printf '%s\n' "$headers" | sed -n "s|^$1[[:space:]]*||p"; }
        name=$(basename "$program")
        imports=$(sorted $(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p'))
        wanted=$(sorted $expected)
        echo "$name imports: $imports"
        if [ "$imports" != "$wanted" ]; then
            echo "  expected: $wanted"
            status=1
        fi
        printf '%s\n' "$headers" | grep -q "file format $format" || { echo "  not in file format $format"; status=1; }
        printf '%s\n' "$headers" | grep -q '^Subsystem.*(Windows GUI)' || { echo "  not a Windows GUI program"; status=1; }
        for expected_field in "SubsystemVersion $subsystem_version" "SectionAlignment 00001000" \
            "FileAlignment 00000200" "Time/Date Thu Jan  1 00:00:00 1970"; do
            key=${expected_field%% *} value=${expected_field#* }
            case "$key" in
            SubsystemVersion) found=$(field MajorSubsystemVersion).$(field MinorSubsystemVersion) ;;
            *) found=$(field "$key") ;;
            esac
            [ "$found" = "$value" ] || { echo "  $key is $found, not $value"; status=1; }
        done
        # Each imported function, as "DLL function", against the list's
        # entries for this width.
        unlisted=$(printf '%s\n' "$headers" |
            awk '/^\tDLL Name: /{dll=$3; next} dll && /^\t[0-9a-f]+\t +[0-9]+  [^ ]/ {print dll, $3}' |
            awk -v width="$width" 'NR == FNR { if ($1 !~ /^#/ && ($3 == "both" || $3 == width)) listed[$1 " " $2]; next }
                                   !($0 in listed) {print}' "$import_list" -)
        if [ -n "$unlisted" ]; then
            printf '  imports functions not in %s:\n' "$(basename "$import_list")"
            printf '%s\n' "$unlisted" | sed 's/^/    /'
            status=1
        fi
    done
}

check_instructions() {
    for program in "$@"; do
        name=$(basename "$program")
        # A program objdump cannot read has not been checked.
        if ! code=$("$objdump" -d --no-show-raw-insn "$program"); then
            echo "$name: objdump could not disassemble it"
            status=1
            continue
        fi
        # Each instruction after its address: prefixes, mnemonic, operands.
        found=$(printf '%s\n' "$code" |
            awk -F'\t' -v mnemonics="$mnemonics" -v registers="$registers" '
                NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ {
                    count = split($2, word, " ")
                    first = 1
                    while (first < count && word[first] ~ /^(cs|ds|es|fs|gs|ss|data(16|32)|addr(16|32)|lock|rep|rep[nz]|repn[ez]|notrack|bnd|rex.*)$/)
                        ++first
                    if (word[first] ~ mnemonics || $2 ~ registers) {
                        address = $1
                        gsub(/[ :]/, "", address)
                        print "0x" address, $2
                    }
                }')
        if [ -n "$found" ]; then
            echo "$name: $(printf '%s\n' "$found" | wc -l) instructions its processors may lack:"
            printf '%s\n' "$found" | sed 's/^/  /'
            status=1
        else
            echo "$name: every instruction runs on its processors"
        fi
    done
}

case "$check" in
headers) check_headers "$@" ;;
instructions) check_instructions "$@" ;;
*) echo "check_programs.sh: no check $check" >&2; exit 2 ;;
esac
exit $status
