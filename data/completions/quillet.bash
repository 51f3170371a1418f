# Completion of quillet's options in bash, installed as
# share/bash-completion/completions/quillet. Needs nothing of the bash-completion package.

_quillet()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --from=DIR: bash splits the word at '='.
    if [[ $cur == "=" ]]; then
        cur=""
    fi
    if [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    local IFS=$'\n'
    case $prev in
        --from | --to)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --prefix | --only | --replace-extensions)
            COMPREPLY=()
            return
            ;;
        --order)
            COMPREPLY=($(compgen -W $'name\nnatural\nmodified\ntaken' -- "$cur"))
            return
            ;;
        --start)
            COMPREPLY=($(compgen -W "next" -- "$cur"))
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        local options="
--from
--to
--prefix
--only
--keep-extensions
--remove-extensions
--replace-extensions
--no-limit-zeros
--allow-overwrite
--delete-originals
--order
--start
--keep-pairs
--yes
-y
--dry-run
-n
--print0
--json
--quiet
-q
--undo-last-run
--help
-h
--version
-V"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # quillet FOLDER opens the window on it.
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur"))
}
complete -F _quillet quillet
