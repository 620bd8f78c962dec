#!/usr/bin/env bash
# The bash completion of korven-cli (build/packaging/korven-cli.bash) driven as bash drives it: each case
# is a command line with the cursor at its end, and what must (+) or must not (-) be offered.
# Usage: completion-test.sh <bin folder> <completion script>
set -o pipefail
bin=$(realpath "$1")
source /usr/share/bash-completion/bash_completion
source "$2"
export PATH=$bin:$PATH
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && touch bus.json && mkdir sub

failures=0
complete_line() {  # complete_line LINE: COMPREPLY for the cursor at the end of LINE
    COMP_LINE=$1
    COMP_POINT=${#1}
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _korven_cli korven-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}
check() {  # check LINE +WORD -WORD ... ; "=" alone: nothing may be offered
    local line=$1 want
    shift
    complete_line "$line"
    local offered=" ${COMPREPLY[*]:-} "
    for want in "$@"; do
        case $want in
            =) [ ${#COMPREPLY[@]} -eq 0 ] || { echo "FAIL '$line': offered${offered}"; failures=$((failures + 1)); } ;;
            +*) [[ $offered == *" ${want:1} "* ]] || { echo "FAIL '$line': no ${want:1} in${offered}"; failures=$((failures + 1)); } ;;
            -*) [[ $offered != *" ${want:1} "* ]] || { echo "FAIL '$line': ${want:1} offered"; failures=$((failures + 1)); } ;;
        esac
    done
}

port=$(korven-cli ports | cut -f1 | head -n 1)
check "korven-cli " +scan +table +help +watch +ports
check "korven-cli re" +read +reboot +restore -scan
check "korven-cli -" +--version +--help +--json
check "korven-cli help w" +write +watch -read
check "korven-cli scan --p" +--port +--protocol -scan
check "korven-cli scan --" +--ids +--adv +--trace-file +--json -- -- --out
check "korven-cli sniff --" +--reply-window -- --trace
check "korven-cli watch --port x --" +--item +--csv +--raw +--count
check "korven-cli read --protocol D" +DYNAMIXEL +DYNAMIXEL2 "+DYNAMIXEL2\(PRO\)"
check "korven-cli read --protocol=DYNAMIXEL2" +DYNAMIXEL2 "+DYNAMIXEL2\(PRO\)" -DYNAMIXEL
check "korven-cli table --protocol 2 XM430-W" +XM430-W350 +XM430-W210 -AX-12
check "korven-cli table A" +AX-12 +AX-S1
check "korven-cli backup --out " +bus.json +sub
check "korven-cli restore --port x " +bus.json
check "korven-cli diff --port x --trace-file " +bus.json
check "korven-cli backup --port x " =
check "korven-cli write --id " =
check "korven-cli thermal --out " +bus.json
[ -n "$port" ] && check "korven-cli scan --port " "+$port"
exit $((failures > 0))
