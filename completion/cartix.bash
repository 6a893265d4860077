# bash completion for cartix: the command letter first, then file names, preferring the kinds
# of file each command takes (an image; for A a patch and then the file it patches; for P two
# images and then the patch it writes; for V an image and then a DAT file).
# Names of other kinds are offered when no name of the preferred kind matches.

_cartix_image_extensions=(gb gbc sgb smc bin)

# Sets COMPREPLY to the directories and the files with one of the given extensions (in any
# letter case) that complete the word, or to every file name that does when no such file does.
_cartix_files() {
    local word=$1 name extension
    shift
    local names=() directories=() preferred=()
    mapfile -t names < <(compgen -f -- "$word")
    for name in "${names[@]}"; do
        if [[ -d $name ]]; then
            directories+=("$name")
            continue
        fi
        for extension; do
            if [[ ${name,,} == *."$extension" ]]; then
                preferred+=("$name")
                break
            fi
        done
    done
    if [[ ${#preferred[@]} -gt 0 ]]; then
        COMPREPLY=("${directories[@]}" "${preferred[@]}")
    else
        COMPREPLY=("${names[@]}")
    fi
    compopt -o filenames 2>/dev/null
    return 0
}

_cartix() {
    local word=${COMP_WORDS[COMP_CWORD]}
    local command=${COMP_WORDS[1]^^}
    COMPREPLY=()
    case $COMP_CWORD in
        1)
            local letters="I S H C F A D P V"
            [[ $word == [[:lower:]]* ]] && letters=${letters,,}
            mapfile -t COMPREPLY < <(compgen -W "$letters" -- "$word")
            ;;
        2)
            case $command in
                A) _cartix_files "$word" ips bps ups ;;
                I | S | H | C | F | D | P | V) _cartix_files "$word" "${_cartix_image_extensions[@]}" ;;
            esac
            ;;
        3)
            case $command in
                A | P) _cartix_files "$word" "${_cartix_image_extensions[@]}" ;;
                S | H | D) _cartix_files "$word" ;;
                V) _cartix_files "$word" dat xml ;;
            esac
            ;;
        4)
            [[ $command == P ]] && _cartix_files "$word" bps ips
            ;;
    esac
    return 0
}

complete -F _cartix cartix
